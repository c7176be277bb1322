/*
 * Runs an accept loop with one accept outstanding at a time: Accept starts it, Take judges the
 * socket, then Accept is called again, while an error goes to Failed, which waits on a timer
 * before the next try. Take asks the admission callback, may evict, then counts the address, and
 * only a counted socket reaches the owner. The handlers capture this, so the object must outlive
 * them.
 */
#include "server/common/LimitedAcceptor.h"

#include <algorithm>
#include <utility>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/Log.h"

namespace {
constexpr int kFirstBackoffMs = 100;
constexpr int kMaxBackoffMs = 1000;
constexpr int64_t kLogEveryMs = 1000;
constexpr int64_t kEvictLogEveryMs = 10000;
}  // namespace

// comp and nowMs are copied at their first use and moved at their last; this relies on the
// members' declaration order.
LimitedAcceptor::LimitedAcceptor(asio::io_context& ctx, std::string comp, int maxConnections, int maxPerAddress,
                                 std::function<int64_t()> nowMs)
    : comp_(comp),
      acceptor_(ctx),
      retry_(ctx),
      limits_(std::move(comp), maxConnections, maxPerAddress, nowMs),
      nowMs_(std::move(nowMs)) {}

LimitedAcceptor::~LimitedAcceptor() {
  if (reserveFd_ >= 0) ::close(reserveFd_);
}

void LimitedAcceptor::TakeReserve() {
  if (reserveFd_ < 0) reserveFd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

uint16_t LimitedAcceptor::Listen(const std::string& bind, uint16_t port, OnOpen onOpen) {
  onOpen_ = std::move(onOpen);
  asio::ip::tcp::endpoint ep(asio::ip::make_address(bind), port);
  acceptor_.open(ep.protocol());
  acceptor_.set_option(asio::ip::tcp::acceptor::reuse_address(true));
  acceptor_.bind(ep);
  acceptor_.listen();
  // Failed calls accept4 on this descriptor directly; on a blocking one, an empty backlog would
  // stall the whole context.
  acceptor_.native_non_blocking(true);
  TakeReserve();
  Accept();
  return acceptor_.local_endpoint().port();
}

void LimitedAcceptor::Close() {
  asio::error_code ignored;
  acceptor_.close(ignored);
  retry_.cancel();
}

void LimitedAcceptor::Accept() {
  acceptor_.async_accept([this](const asio::error_code& ec, asio::ip::tcp::socket socket) {
    // Close ends the pending accept with an error; testing this first keeps that from being logged
    // and retried as a failure.
    if (!acceptor_.is_open()) return;
    if (ec) {
      Failed(ec);
      return;
    }
    backoffMs_ = 0;
    Take(std::move(socket));
    Accept();
  });
}

void LimitedAcceptor::Take(asio::ip::tcp::socket socket) {
  asio::error_code e2;
  // A peer that is already gone has no address to count, so it is dropped before the limits.
  auto remote = socket.remote_endpoint(e2).address();
  if (e2) {
    socket.close(e2);
    return;
  }
  if (admit_ && !admit_(remote)) {
    socket.close(e2);
    return;
  }
  // A full port makes room by its oldest idle connection, unless this address is at its own
  // cap anyway (then the newcomer is the one refused).
  if (limits_.PortFull() && evict_ && limits_.CountFor(remote) < limits_.MaxPerAddress() && evict_()) {
    ++evicted_;
    const int64_t now = nowMs_();
    if (now - lastEvictLog_ >= kEvictLogEveryMs) {
      Log::WarnAt(comp_, 0, "port full: closed {} oldest idle connections for newcomers", evicted_);
      evicted_ = 0;
      lastEvictLog_ = now;
    }
  }
  if (!limits_.TryAcquire(remote)) {
    socket.close(e2);
    return;
  }
  socket.set_option(asio::ip::tcp::no_delay(true), e2);
  onOpen_(std::move(socket), remote);
}

void LimitedAcceptor::Failed(const asio::error_code& ec) {
  ++failures_;
  const int64_t now = nowMs_();
  if (now - lastFailLog_ >= kLogEveryMs) {
    Log::WarnAt(comp_, 0, "accept failed {} times: {}; retrying in {} ms", failures_, ec.message(),
                std::max(backoffMs_, kFirstBackoffMs));
    failures_ = 0;
    lastFailLog_ = now;
  }
  if (ec == asio::error::no_descriptors || ec.value() == ENFILE || ec == asio::error::no_buffer_space ||
      ec == asio::error::no_memory) {
    // Out of descriptors: the reserve one lets the waiting connection be taken and closed, so
    // its client hears a close instead of hanging in the backlog.
    if (reserveFd_ >= 0) {
      ::close(reserveFd_);
      // Cleared first, because TakeReserve opens a descriptor only when none is held.
      reserveFd_ = -1;
      const int fd = ::accept4(acceptor_.native_handle(), nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) ::close(fd);
      TakeReserve();
    }
  }
  // Successive failures wait 100, 200, 400, 800, then 1000 ms; a successful accept sets this back
  // to 0.
  backoffMs_ = backoffMs_ == 0 ? kFirstBackoffMs : std::min(backoffMs_ * 2, kMaxBackoffMs);
  retry_.expires_after(std::chrono::milliseconds(backoffMs_));
  retry_.async_wait([this](const asio::error_code& e) {
    if (e || !acceptor_.is_open()) return;
    Accept();
  });
}
