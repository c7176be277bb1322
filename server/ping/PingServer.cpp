/*
 * Accepts connections up to a total and a per-address limit and echoes bytes until a time or byte
 * limit closes each one. A session alternates one read with one write, so its single buffer is
 * never read into while it is being sent. Every way out goes through Session::Close, which hands
 * the address back to the acceptor and drops the session from the map.
 */
#include "server/ping/PingServer.h"

#include <asio/steady_timer.hpp>
#include <asio/write.hpp>

#include "base/Log.h"
#include "server/common/ServerConnection.h"

namespace {
constexpr const char* kComp = "ping";
}

class PingServer::Session : public ServerConnection, public std::enable_shared_from_this<Session> {
 public:
  Session(PingServer& owner, uint64_t id, asio::ip::tcp::socket socket, asio::ip::address remote)
      : ServerConnection(id, std::move(socket), std::move(remote)), owner_(owner), timer_(owner.ctx_) {}

  void Start() {
    timer_.expires_after(std::chrono::milliseconds(owner_.s_.timeoutMs));
    // The captured pointer keeps the session alive while the timer waits. Cancelling delivers an
    // error code, so only a real expiry closes.
    timer_.async_wait([self = shared_from_this()](const asio::error_code& ec) {
      if (!ec) self->Close("time over");
    });
    Read();
  }

  void Close(const char* reason, Log::Level level = Log::Level::Log) {
    if (!CloseSocket(kComp, fmt::format("{} after {} bytes", reason, echoed_), level)) return;
    timer_.cancel();
    owner_.Closed(id_, remote_);
  }

 private:
  void Read() {
    // Never reads more than may still be echoed: with maxBytes 100 and 64 echoed, the next read
    // takes at most 36.
    const size_t room = static_cast<size_t>(owner_.s_.maxBytes) - echoed_;
    socket_.async_read_some(asio::buffer(buf_, std::min(room, sizeof buf_)), [self = shared_from_this()](
                                                                                 const asio::error_code& ec, size_t n) {
      if (self->closed_) return;
      if (ec) return self->Close(ec == asio::error::eof ? "closed by the client" : "read failed");
      asio::async_write(self->socket_, asio::buffer(self->buf_, n), [self, n](const asio::error_code& wec, size_t) {
        if (self->closed_) return;
        if (wec) return self->Close("write failed");
        self->echoed_ += n;
        if (self->echoed_ >= static_cast<size_t>(self->owner_.s_.maxBytes)) return self->Close("byte limit");
        self->Read();
      });
    });
  }

  PingServer& owner_;
  asio::steady_timer timer_;
  char buf_[64];
  size_t echoed_ = 0;
};

PingServer::PingServer(asio::io_context& ctx, const std::string& bind, const PingSettings& settings,
                       std::function<int64_t()> nowMs)
    : ctx_(ctx),
      bind_(bind),
      s_(settings),
      acceptor_(ctx, kComp, settings.maxConnections, settings.maxPerAddress, std::move(nowMs)) {}

PingServer::~PingServer() = default;

uint16_t PingServer::Listen() {
  // A full port makes way by its oldest echo: a measurement needs only a moment.
  acceptor_.SetEviction([this] {
    if (sessions_.empty()) return false;
    // Ids only grow, so the map's first entry is the oldest. Close erases that entry, and this
    // copy keeps the session alive until it returns.
    auto keep = sessions_.begin()->second;
    keep->Close("port full: the oldest echo makes way", Log::Level::Debug);
    return true;
  });
  return acceptor_.Listen(bind_, s_.port, [this](asio::ip::tcp::socket socket, const asio::ip::address& remote) {
    uint64_t id = nextId_++;
    auto s = std::make_shared<Session>(*this, id, std::move(socket), remote);
    sessions_[id] = s;
    Log::InfoAt(kComp, id, "open from {}", remote.to_string());
    s->Start();
  });
}

void PingServer::Closed(uint64_t id, const asio::ip::address& remote) {
  acceptor_.Release(remote);
  sessions_.erase(id);
}

void PingServer::Stop() {
  stopped_ = true;
  acceptor_.Close();
  // Close erases from sessions_, so the loop walks a copy.
  auto all = sessions_;
  for (auto& [id, s] : all) s->Close("server shutting down");
}
