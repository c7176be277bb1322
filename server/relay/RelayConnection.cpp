/*
 * Carries a player's connection from its join bytes to its room and then moves action bytes in and
 * frames out. HandleJoinBytes gathers the optional proxy header and the join block, then gives the
 * connection to the server with any bytes read beyond them. MoveTo changes the socket's context
 * and Resume restarts reading there, so no read may be pending in between. Pending reads and
 * writes hold a shared pointer to the connection, and their handlers return at once when it has
 * been closed.
 */
#include "server/relay/RelayConnection.h"

#include <exception>
#include <vector>

#include <asio/write.hpp>
#include <unistd.h>

#include "base/Log.h"
#include "net/wire/JoinBlock.h"
#include "server/common/ProxyHeader.h"
#include "server/common/SocketHandOver.h"
#include "server/relay/RelayLoop.h"
#include "server/relay/RelayRoom.h"
#include "server/relay/RelayServer.h"

namespace {
constexpr std::string_view kLog = "relay";
}

RelayConnection::RelayConnection(RelayServer& server, asio::ip::tcp::socket socket, uint64_t id,
                                 asio::ip::address remote, int64_t acceptedMs)
    : ServerConnection(id, std::move(socket), std::move(remote)), server(server), acceptedMs(acceptedMs) {
  // Only an address the server knows as a router may name another player. Until its header is
  // parsed, `player` is the router's own address.
  expectProxy = server.TrustedRouter(remote_);
  player = remote_;
}

void RelayConnection::Start() {
  asio::error_code ec;
  socket_.set_option(asio::ip::tcp::no_delay(true), ec);
  ReadMore();
}

bool RelayConnection::MoveTo(RelayLoop& l) {
  if (l.Index() == 0) {
    // Loop 0 runs on the relay context: the socket stays where it is.
    loop = &l;
    return true;
  }
  std::string error;
  if (!SocketHandOver::To(socket_, l.Context(), error)) {
    Close("cannot hand over to its room's loop: " + error);
    return false;
  }
  // Set only after the move worked: Close reports to the server while `loop` is null, and to the
  // loop afterwards.
  loop = &l;
  return true;
}

void RelayConnection::Resume(const std::vector<uint8_t>& early) {
  if (closed_) return;
  try {
    HandleActionBytes(early.data(), early.size());
  } catch (const std::exception& e) {
    Close(std::string("internal error: ") + e.what());
    return;
  }
  // The early bytes may have closed the connection as a flood; ReadMore checks for that.
  ReadMore();
}

void RelayConnection::AttachRoom(RelayRoom* r, int s) {
  room = r;
  slot = s;
}

void RelayConnection::DetachRoom() { room = nullptr; }

void RelayConnection::ReadMore() {
  if (closed_) return;
  socket_.async_read_some(asio::buffer(readBuf),
                          [self = shared_from_this()](const asio::error_code& ec, size_t n) { self->OnRead(ec, n); });
}

void RelayConnection::OnRead(const asio::error_code& ec, size_t n) {
  if (closed_) return;
  if (ec) {
    Close(ec == asio::error::eof ? std::string("closed by peer") : "read failed: " + ec.message());
    return;
  }
  // An exception ends this connection alone instead of leaving through the context's run().
  try {
    if (joining) {
      // Once the block is complete the connection reads on where its room runs, if at all.
      if (!HandleJoinBytes(readBuf.data(), n)) return;
    } else {
      HandleActionBytes(readBuf.data(), n);
    }
  } catch (const std::exception& e) {
    Close(std::string("internal error: ") + e.what());
    return;
  }
  ReadMore();
}

bool RelayConnection::HandleJoinBytes(const uint8_t* data, size_t size) {
  // Take no more than the longest possible header and block; what follows stays in `data`.
  const size_t limit = (expectProxy ? ProxyHeader::kMaxSize : 0) + 4 + static_cast<size_t>(server.Settings().maxSlots);
  // With maxSlots 8 and no header the limit is 12: if 3 bytes are held and 20 arrive, 9 are taken.
  const size_t take = std::min(size, limit - joinBuf.size());
  joinBuf.insert(joinBuf.end(), data, data + take);
  std::string error;
  if (expectProxy) {
    ProxyHeader::Parsed h;
    switch (ProxyHeader::Parse(joinBuf.data(), joinBuf.size(), h, error)) {
      case ProxyHeader::Result::NeedMore: return true;
      case ProxyHeader::Result::Bad: server.Refuse(*this, error); return false;
      case ProxyHeader::Result::Done: break;
    }
    expectProxy = false;
    if (!h.local) {
      player = h.source.address();
      Log::InfoAt(kLog, id_, "for {}:{}", player.to_string(), h.source.port());
    }
    // The block must start at the front of joinBuf. Bytes of it that came along with the header
    // stay.
    joinBuf.erase(joinBuf.begin(), joinBuf.begin() + static_cast<std::ptrdiff_t>(h.consumed));
  }
  JoinBlock::Parsed r;
  if (!JoinBlock::Parse(joinBuf.data(), joinBuf.size(), server.Settings().maxSlots, r, error)) {
    server.Refuse(*this, error);
    return false;
  }
  if (!r.complete) return true;
  // Bytes past the block in this read: the first action bytes, once admitted.
  const size_t restInBuf = joinBuf.size() - r.consumed;
  const size_t restInData = size - take;
  const uint8_t* rest = data + take - restInBuf;
  std::vector<uint8_t> early(rest, rest + restInBuf + restInData);
  joinBuf.clear();
  joinBuf.shrink_to_fit();
  joining = false;
  server.Join(shared_from_this(), r.roomUid, r.token, std::move(early));
  return false;
}

void RelayConnection::HandleActionBytes(const uint8_t* data, size_t size) {
  if (size == 0 || closed_) return;
  const int64_t now = server.Now();
  // A window opens with the first bytes after the last one ran out. With a limit of 1000, 600
  // bytes at 0 ms and 400 at 999 ms pass, one more at 999 ms closes, and at 1000 ms the count
  // starts again.
  if (rateCount == 0 || now - rateWindowStart >= 1000) {
    rateWindowStart = now;
    rateCount = 0;
  }
  rateCount += static_cast<int>(size);
  if (rateCount > server.Settings().maxBytesPerSecond) {
    Close(fmt::format("flood: more than {} action bytes in a second", server.Settings().maxBytesPerSecond));
    return;
  }
  // The last byte wins: the room reads each slot's latest when it cuts a frame.
  if (room != nullptr) room->SetLatest(slot, data[size - 1]);
}

void RelayConnection::Send(const uint8_t* data, size_t size) {
  if (closed_ || size == 0) return;
  if (Unsent() + size > server.Settings().maxUnsentBytes) {
    Close(fmt::format("too slow: more than {} bytes unsent", server.Settings().maxUnsentBytes));
    return;
  }
  pending.insert(pending.end(), data, data + size);
  // With a write in progress, its completion handler picks up what was queued here.
  if (!writing) WriteMore();
}

void RelayConnection::WriteMore() {
  if (closed_ || pending.empty()) {
    writing = false;
    return;
  }
  writing = true;
  // The buffer given to async_write must not change until it completes. Send appends to `pending`
  // only, which may reallocate freely, and the swap reuses the memory of both buffers.
  inFlight.swap(pending);
  pending.clear();
  asio::async_write(socket_, asio::buffer(inFlight), [self = shared_from_this()](const asio::error_code& ec, size_t) {
    if (self->closed_) return;
    if (ec) {
      self->Close("write failed: " + ec.message());
      return;
    }
    self->inFlight.clear();
    self->WriteMore();
  });
}

void RelayConnection::Close(std::string_view reason, Log::Level level) {
  if (!CloseSocket(kLog, reason, level)) return;
  if (loop != nullptr) {
    loop->OnClosed(*this);
  } else {
    server.OnClosed(*this);
  }
}
