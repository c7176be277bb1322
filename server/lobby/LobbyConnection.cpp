/*
 * Runs one client's TCP connection: a read loop that hands each complete packet to the server, and
 * a write queue shared by Send and the paced chat. One read and one write at most are pending, and
 * each completion handler starts the next, holding a shared pointer that keeps the object alive.
 * unsent_ counts the bytes queued and in flight from both paths, while chat still waiting in
 * chatQueue_ is bounded by its number of lines.
 */
#include "server/lobby/LobbyConnection.h"

#include <algorithm>

#include <asio/write.hpp>

#include "base/Log.h"
#include "server/lobby/LobbyServer.h"

namespace {
constexpr const char* kComp = "lobby";
}

LobbyConnection::LobbyConnection(uint64_t id, asio::ip::tcp::socket socket, asio::ip::address remote,
                                 LobbyServer& server, int32_t maxPacket, size_t maxUnsent, int64_t nowMs)
    : ServerConnection(id, std::move(socket), std::move(remote)),
      server_(server),
      framer_({maxPacket, FrameCodec::BelowOne::Refuse}),
      maxUnsent_(maxUnsent),
      lastRecvMs_(nowMs),
      lastSendMs_(nowMs) {
  session.unauthSinceMs = nowMs;
}

void LobbyConnection::Start() { ReadMore(); }

void LobbyConnection::ReadMore() {
  if (closed_) return;
  socket_.async_read_some(asio::buffer(readBuf_), [self = shared_from_this()](const asio::error_code& ec, size_t n) {
    if (self->closed_) return;
    if (ec) {
      self->Close(ec == asio::error::eof ? "closed by the client" : "read failed: " + ec.message());
      return;
    }
    self->framer_.Append({self->readBuf_, n});
    std::string error;
    // Lengths below 1 are refused, so a step that completes no packet waits for more bytes.
    for (;;) {
      FrameCodec::Step step;
      if (!self->framer_.Next(step, error)) {
        self->Close("bad framing: " + error);
        return;
      }
      if (!step.frame) break;
      // Only a complete packet counts as activity; stray bytes of an unfinished one do not.
      self->lastRecvMs_ = self->server_.NowMs();
      // An exception ends this connection only; uncaught, it would leave through the io_context's
      // run().
      try {
        self->server_.OnPacket(self, step.frame->type, step.frame->body);
      } catch (const std::exception& e) {
        self->Close(std::string("handler failed: ") + e.what());
        return;
      }
      // The handler may have closed the connection, and packets left in the buffer must then not
      // be handled.
      if (self->closed_) return;
    }
    self->ReadMore();
  });
}

void LobbyConnection::Send(int32_t type, const google::protobuf::MessageLite& msg, int64_t nowMs) {
  if (closed_) return;
  std::string frame = FrameCodec::Encode(type, msg.SerializeAsString());
  unsent_ += frame.size();
  lastSendMs_ = nowMs;
  writeQueue_.push_back(std::move(frame));
  // The limit includes the frame just added. Close can call server_.OnClosed before Send returns,
  // so callers must expect the connection to be gone afterwards.
  if (unsent_ > maxUnsent_) {
    Close("more than " + std::to_string(maxUnsent_) + " bytes unsent");
    return;
  }
  WriteMore();
}

void LobbyConnection::SetChatPace(int linesPerSecond, int bytesPerSecond, int queueLines) {
  chatLinesPerSecond_ = linesPerSecond;
  chatBytesPerSecond_ = bytesPerSecond;
  chatQueueLines_ = static_cast<size_t>(queueLines);
  chatLineTokens_ = linesPerSecond;
  chatByteTokens_ = bytesPerSecond;
}

void LobbyConnection::SendChat(const std::string& frame, int64_t nowMs) {
  if (closed_) return;
  chatQueue_.push_back(frame);
  // The oldest lines give way, so a slow client sees the latest chat.
  while (chatQueue_.size() > chatQueueLines_) {
    chatQueue_.pop_front();
    ++chatDropped_;
  }
  if (chatDropped_ > 0 && nowMs - chatDropLoggedMs_ >= 60000) {
    Log::InfoAt(kComp, id_, "dropped {} chat lines: they came faster than the client reads", chatDropped_);
    chatDropped_ = 0;
    chatDropLoggedMs_ = nowMs;
  }
  PumpChat(nowMs);
}

// Moves as many chat lines to the write queue as both budgets allow. No timer is set here: lines
// held back wait for the next call.
void LobbyConnection::PumpChat(int64_t nowMs) {
  if (closed_) return;
  if (chatRefillMs_ == 0) chatRefillMs_ = nowMs;
  // A clock that steps back must not take tokens away.
  const double elapsed = double(std::max<int64_t>(0, nowMs - chatRefillMs_)) / 1000.0;
  chatRefillMs_ = nowMs;
  chatLineTokens_ = std::min<double>(chatLinesPerSecond_, chatLineTokens_ + elapsed * chatLinesPerSecond_);
  chatByteTokens_ = std::min<double>(chatBytesPerSecond_, chatByteTokens_ + elapsed * chatBytesPerSecond_);
  bool wrote = false;
  while (!chatQueue_.empty() && chatLineTokens_ >= 1.0) {
    const double size = double(chatQueue_.front().size());
    // A line longer than a second's bytes goes once the budget is full.
    if (chatByteTokens_ < std::min<double>(size, chatBytesPerSecond_)) break;
    chatLineTokens_ -= 1.0;
    // May go below zero, which delays the next line: at 1000 bytes per second, a line of 2500
    // leaves -1500, and a following one of 200 waits 1.7 s.
    chatByteTokens_ -= size;
    unsent_ += chatQueue_.front().size();
    writeQueue_.push_back(std::move(chatQueue_.front()));
    chatQueue_.pop_front();
    wrote = true;
  }
  if (!wrote) return;
  lastSendMs_ = nowMs;
  WriteMore();
}

void LobbyConnection::WriteMore() {
  if (closed_ || writeInProgress_) return;
  if (writeQueue_.empty()) {
    if (closeWhenFlushed_) Close(flushReason_);
    return;
  }
  // asio::buffer only refers to writing_, so it must not change until the handler has run;
  // writeInProgress_ sees to that. All waiting frames go out as one write.
  writing_.clear();
  while (!writeQueue_.empty()) {
    writing_ += writeQueue_.front();
    writeQueue_.pop_front();
  }
  writeInProgress_ = true;
  asio::async_write(socket_, asio::buffer(writing_), [self = shared_from_this()](const asio::error_code& ec, size_t n) {
    self->writeInProgress_ = false;
    if (self->closed_) return;
    if (ec) {
      self->Close("write failed: " + ec.message());
      return;
    }
    self->unsent_ -= n;
    self->WriteMore();
  });
}

// Frames sent after this call are still queued and put the close off; lines in chatQueue_ are not
// waited for.
void LobbyConnection::CloseWhenFlushed(std::string_view reason) {
  if (closed_) return;
  closeWhenFlushed_ = true;
  flushReason_ = std::string(reason);
  if (!writeInProgress_ && writeQueue_.empty()) Close(flushReason_);
}

void LobbyConnection::Close(std::string_view reason, Log::Level level) {
  if (!CloseSocket(kComp, reason, level)) return;
  // writing_ is left alone, since a pending write may still refer to it.
  writeQueue_.clear();
  chatQueue_.clear();
  server_.OnClosed(*this);
}
