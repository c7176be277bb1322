/*
 * Carries framed messages both ways over one socket, with a read chain and a write chain that run
 * independently. ReadMore feeds the codec, hands complete frames to the owner and re-arms itself;
 * Send encodes into pending_, which WriteMore drains a batch at a time. Both chains hold a
 * shared_ptr to the channel and stop once closed_ is set. Start installs the handlers before the
 * first read, since arriving frames go straight to them.
 */
#include "server/control/ControlChannel.h"

#include <asio/write.hpp>
#include <fmt/format.h>

ControlChannel::ControlChannel(asio::ip::tcp::socket socket, uint64_t id, asio::ip::address remote,
                               std::string component)
    : ServerConnection(id, std::move(socket), std::move(remote)), component_(std::move(component)) {}

void ControlChannel::Start(Handlers handlers) {
  handlers_ = std::move(handlers);
  asio::error_code ec;
  socket_.set_option(asio::ip::tcp::no_delay(true), ec);
  ReadMore();
}

void ControlChannel::ReadMore() {
  if (closed_) return;
  socket_.async_read_some(asio::buffer(readBuf_), [self = shared_from_this()](const asio::error_code& ec, size_t n) {
    if (self->closed_) return;
    if (ec) {
      self->Close(ec == asio::error::eof ? std::string("closed by peer") : "read failed: " + ec.message());
      return;
    }
    self->codec_.Append(std::string_view(self->readBuf_, n));
    for (;;) {
      FrameCodec::Step step;
      std::string error;
      if (!self->codec_.Next(step, error)) {
        self->Close("bad frame: " + error, Log::Level::Warning);
        return;
      }
      // Lengths below 1 are refused, so a step that completes no frame waits for more bytes.
      if (!step.frame) break;
      self->handlers_.onFrame(step.frame->type, step.frame->body);
      if (self->closed_) return;
    }
    self->ReadMore();
  });
}

void ControlChannel::Send(int32_t type, const google::protobuf::MessageLite& message) {
  if (closed_) return;
  std::string frame = FrameCodec::Encode(type, message.SerializeAsString());
  // Counts the batch being written as well as the queue: with 8,388,000 bytes unsent a 608-byte
  // frame still fits, one of 609 closes the channel.
  if (pending_.size() + inFlight_.size() + frame.size() > kMaxUnsent) {
    Close(fmt::format("too slow: more than {} bytes unsent", kMaxUnsent), Log::Level::Warning);
    return;
  }
  pending_ += frame;
  if (!writing_) WriteMore();
}

void ControlChannel::WriteMore() {
  if (closed_ || pending_.empty()) {
    writing_ = false;
    return;
  }
  writing_ = true;
  // async_write needs its buffer unmoved until it completes, so Send appends to pending_ only.
  inFlight_.swap(pending_);
  pending_.clear();
  asio::async_write(socket_, asio::buffer(inFlight_), [self = shared_from_this()](const asio::error_code& ec, size_t) {
    if (self->closed_) return;
    if (ec) {
      self->Close("write failed: " + ec.message());
      return;
    }
    self->inFlight_.clear();
    self->WriteMore();
  });
}

void ControlChannel::Close(std::string_view reason, Log::Level level) {
  if (!CloseSocket(component_, reason, level)) return;
  // inFlight_ stays, since an outstanding write may still point into it.
  pending_.clear();
  if (handlers_.onClosed) {
    auto onClosed = std::move(handlers_.onClosed);
    handlers_ = {};
    onClosed(reason);
  }
}
