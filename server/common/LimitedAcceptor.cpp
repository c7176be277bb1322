#include "server/common/LimitedAcceptor.h"

#include <utility>

#include "base/Log.h"

LimitedAcceptor::LimitedAcceptor(asio::io_context& ctx, std::string comp, int maxConnections, int maxPerAddress,
                                 std::function<int64_t()> nowMs)
    : comp_(comp), acceptor_(ctx), limits_(std::move(comp), maxConnections, maxPerAddress, std::move(nowMs)) {}

uint16_t LimitedAcceptor::Listen(const std::string& bind, uint16_t port, OnOpen onOpen) {
  onOpen_ = std::move(onOpen);
  asio::ip::tcp::endpoint ep(asio::ip::make_address(bind), port);
  acceptor_.open(ep.protocol());
  acceptor_.set_option(asio::ip::tcp::acceptor::reuse_address(true));
  acceptor_.bind(ep);
  acceptor_.listen();
  Accept();
  return acceptor_.local_endpoint().port();
}

void LimitedAcceptor::Close() {
  asio::error_code ignored;
  acceptor_.close(ignored);
}

void LimitedAcceptor::Accept() {
  acceptor_.async_accept([this](const asio::error_code& ec, asio::ip::tcp::socket socket) {
    if (!acceptor_.is_open()) return;
    if (ec) {
      Log::WarnAt(comp_, 0, "accept failed: {}", ec.message());
    } else {
      asio::error_code e2;
      auto remote = socket.remote_endpoint(e2).address();
      if (e2 || !limits_.TryAcquire(remote)) {
        socket.close(e2);
      } else {
        socket.set_option(asio::ip::tcp::no_delay(true), e2);
        onOpen_(std::move(socket), remote);
      }
    }
    Accept();
  });
}
