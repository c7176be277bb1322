/*
 * Takes a player's connection through the Join, Connecting, Splicing and Closed states on one
 * event loop. The join block and what was read past it go to up_.pending; Connect reaches the
 * shard, OnConnected puts the PROXY header in front of those bytes, and from then on each Pipe
 * runs its own Read and Write chain. Handlers keep the session alive through a shared_ptr and give
 * up if the state has moved on, which is how Close ends work still under way. Tick enforces the
 * deadline of the current state.
 */
#include "server/front/RouterSession.h"

#include <asio/connect.hpp>
#include <asio/write.hpp>
#include <fmt/format.h>

#include "net/wire/JoinBlock.h"
#include "server/common/ProxyHeader.h"
#include "server/front/RelayRouter.h"

namespace {
constexpr const char* kLog = "router";

// Splits at the last colon, so IPv6 addresses keep theirs: "[::1]:9000" gives ::1 and 9000. An
// empty host or port is refused, as in ":9000"; whether the port is a number is left to the
// resolver.
bool SplitHostPort(const std::string& address, std::string& host, std::string& port) {
  const size_t colon = address.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == address.size()) return false;
  host = address.substr(0, colon);
  port = address.substr(colon + 1);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return true;
}
}  // namespace

// The shard's socket and the resolver take the client's executor, which puts their handlers on the
// session's loop; the client must be on that loop already.
RouterSession::RouterSession(RelayRouter& router, asio::ip::tcp::socket client, uint64_t id, int loop,
                             asio::ip::tcp::endpoint remote, int64_t acceptedMs)
    : router_(router),
      client_(std::move(client)),
      shard_(client_.get_executor()),
      resolver_(client_.get_executor()),
      id_(id),
      loop_(loop),
      remote_(std::move(remote)),
      acceptedMs_(acceptedMs) {}

void RouterSession::Start() { ReadJoin(); }

void RouterSession::Tick(int64_t nowMs) {
  // Measured from acceptance, so bytes trickling in do not extend it. This deadline counts against
  // the address; the two below only close.
  if (state_ == State::Join && nowMs - acceptedMs_ >= router_.Settings().joinTimeoutMs) {
    router_.Refuse(*this, remote_.address(),
                   fmt::format("no join block within {} ms", router_.Settings().joinTimeoutMs));
  } else if (state_ == State::Connecting && nowMs >= connectDeadlineMs_) {
    Close(fmt::format("the shard did not answer within {} ms", RelayRouter::kConnectMs), Log::Level::Warning);
  } else if (state_ == State::Splicing && firstEndMs_ >= 0 && nowMs - firstEndMs_ >= RelayRouter::kAfterEndMs) {
    // up_.shut means the player's end went through, so the shard is the one still open.
    Close(fmt::format("the {} did not end within {} ms of the other side's end", up_.shut ? "shard" : "player",
                      RelayRouter::kAfterEndMs),
          Log::Level::Warning);
  }
}

void RouterSession::ReadJoin() {
  client_.async_read_some(asio::buffer(joinRead_), [self = shared_from_this()](const asio::error_code& ec, size_t n) {
    if (self->state_ != State::Join) return;
    if (ec) {
      self->Close(ec == asio::error::eof ? std::string("closed by peer before its join block")
                                         : "read failed: " + ec.message());
      return;
    }
    self->OnJoinBytes(n);
  });
}

void RouterSession::OnJoinBytes(size_t n) {
  const int32_t maxSlots = router_.Settings().maxSlots;
  // Held: at most the longest block; what follows it goes to the shard unread.
  const size_t limit = 4 + static_cast<size_t>(maxSlots);
  // With maxSlots 8 the limit is 12: if 5 bytes are held and 50 arrive, 7 are parsed and the other
  // 43 are kept for the shard.
  const size_t take = std::min(n, limit - joinBuf_.size());
  joinBuf_.insert(joinBuf_.end(), joinRead_.begin(), joinRead_.begin() + static_cast<std::ptrdiff_t>(take));
  JoinBlock::Parsed r;
  std::string error;
  if (!JoinBlock::Parse(joinBuf_.data(), joinBuf_.size(), maxSlots, r, error)) {
    router_.Refuse(*this, remote_.address(), error);
    return;
  }
  if (!r.complete) {
    ReadJoin();
    return;
  }
  // Everything read so far goes on, the block first.
  up_.pending = std::move(joinBuf_);
  up_.pending.insert(up_.pending.end(), joinRead_.begin() + static_cast<std::ptrdiff_t>(take),
                     joinRead_.begin() + static_cast<std::ptrdiff_t>(n));
  joinBuf_.clear();
  auto route = router_.Directory().Find(r.roomUid);
  if (!route) {
    // Refused rather than just closed, so joins to unknown rooms count toward barring the address.
    router_.Refuse(*this, remote_.address(), fmt::format("unknown room {}", r.roomUid));
    return;
  }
  Connect(*route, r.roomUid);
}

void RouterSession::Connect(const RoomDirectory::Route& route, uint32_t roomUid) {
  state_ = State::Connecting;
  // One deadline covers both the name lookup and the connect.
  connectDeadlineMs_ = router_.Now() + RelayRouter::kConnectMs;
  std::string host, port;
  if (!SplitHostPort(route.address, host, port)) {
    Close(fmt::format("shard {} has no usable address \"{}\"", route.shardId, route.address), Log::Level::Error);
    return;
  }
  auto self = shared_from_this();
  resolver_.async_resolve(
      host, port, asio::ip::resolver_base::numeric_service,
      [self, roomUid, shard = route.shardId](const asio::error_code& ec,
                                             asio::ip::tcp::resolver::results_type results) {
        if (self->state_ != State::Connecting) return;
        if (ec) {
          self->Close(fmt::format("shard {} not found: {}", shard, ec.message()), Log::Level::Warning);
          return;
        }
        asio::async_connect(
            self->shard_, results, [self, roomUid, shard](const asio::error_code& e, const asio::ip::tcp::endpoint&) {
              if (self->state_ != State::Connecting) return;
              if (e) {
                self->Close(fmt::format("shard {} refused: {}", shard, e.message()), Log::Level::Warning);
                return;
              }
              self->OnConnected(roomUid);
            });
      });
}

void RouterSession::OnConnected(uint32_t roomUid) {
  state_ = State::Splicing;
  asio::error_code ec;
  shard_.set_option(asio::ip::tcp::no_delay(true), ec);
  const auto local = shard_.local_endpoint(ec);
  // The player's address first, for the shard's log and its refusals per address.
  const std::string header = ProxyHeader::Build(remote_, ec ? asio::ip::tcp::endpoint() : local);
  // Goes in before the first Write, since the shard has to read the header ahead of the join
  // block.
  up_.pending.insert(up_.pending.begin(), header.begin(), header.end());
  Log::InfoAt(kLog, id_, "room {} to {}", roomUid, shard_.remote_endpoint(ec).address().to_string());
  Write(up_);
  Read(up_);
  Read(down_);
}

void RouterSession::Read(Pipe& p) {
  if (state_ != State::Splicing || p.ended) return;
  p.from->async_read_some(asio::buffer(p.buf), [self = shared_from_this(), &p](const asio::error_code& ec, size_t n) {
    if (self->state_ != State::Splicing) return;
    if (ec == asio::error::eof) {
      p.ended = true;
      self->PassEnd(p);
      return;
    }
    if (ec) {
      self->Fail(p, "read failed: " + ec.message());
      return;
    }
    // Reading is not paused for a slow receiver; the total is capped instead. With 250,000 bytes
    // waiting, a read of 12,144 just fits in 262,144 and one more byte closes both sides.
    if (p.pending.size() + p.inFlight.size() + n > RelayRouter::kMaxUnsent) {
      self->Close(fmt::format("more than {} bytes unsent toward the {}", RelayRouter::kMaxUnsent, p.name),
                  Log::Level::Warning);
      return;
    }
    p.pending.insert(p.pending.end(), p.buf.begin(), p.buf.begin() + static_cast<std::ptrdiff_t>(n));
    if (!p.writing) self->Write(p);
    self->Read(p);
  });
}

void RouterSession::Write(Pipe& p) {
  if (state_ != State::Splicing) return;
  if (p.pending.empty()) {
    p.writing = false;
    PassEnd(p);
    return;
  }
  p.writing = true;
  p.inFlight.swap(p.pending);
  p.pending.clear();
  asio::async_write(*p.to, asio::buffer(p.inFlight),
                    [self = shared_from_this(), &p](const asio::error_code& ec, size_t) {
                      if (self->state_ != State::Splicing) return;
                      if (ec) {
                        self->Close("write toward the " + std::string(p.name) + " failed: " + ec.message());
                        return;
                      }
                      p.inFlight.clear();
                      self->Write(p);
                    });
}

void RouterSession::PassEnd(Pipe& p) {
  // Called at end of input and whenever the queue runs dry; the later of the two passes the end
  // on. Input ending at 5000 with a write that finishes at 5200 sets firstEndMs_ to 5200, and the
  // other side has until 15200.
  if (!p.ended || p.writing || p.shut) return;
  p.shut = true;
  if (firstEndMs_ < 0) firstEndMs_ = router_.Now();
  asio::error_code ignored;
  p.to->shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
  if (up_.shut && down_.shut) Close("both sides closed");
}

void RouterSession::Fail(Pipe& p, std::string_view reason) {
  asio::error_code ignored;
  // A zero linger makes closing the socket reset the connection, so it has to be set before Close.
  p.to->set_option(asio::socket_base::linger(true, 0), ignored);
  Close(reason);
}

void RouterSession::Close(std::string_view reason, Log::Level level) {
  if (state_ == State::Closed) return;
  // Set before the sockets are touched, so handlers that complete from here on return at once and
  // a second Close does nothing.
  state_ = State::Closed;
  Log::WriteAt(level, kLog, id_, fmt::format("close: {}", reason));
  asio::error_code ignored;
  resolver_.cancel();
  for (auto* s : {&client_, &shard_}) {
    // The shard's socket is not open yet when the session ends during the join.
    if (!s->is_open()) continue;
    s->shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    s->close(ignored);
  }
  // Comes last, because it drops the router's reference to this session.
  router_.OnClosed(*this);
}
