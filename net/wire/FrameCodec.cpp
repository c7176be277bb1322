#include "net/wire/FrameCodec.h"

#include <fmt/format.h>

#include "net/wire/proto/PktData.pb.h"

std::string FrameCodec::Encode(int32_t type, std::string_view body) {
  jproto::PktData pkt;
  pkt.set_id(type);
  pkt.set_data(std::string(body));
  std::string envelope = pkt.SerializeAsString();
  // The envelope of a non-zero type is never empty, so no frame carries a length below 1.
  auto len = static_cast<uint32_t>(envelope.size());
  std::string frame;
  frame.reserve(4 + envelope.size());
  for (int i = 0; i < 4; ++i) frame += static_cast<char>((len >> (8 * i)) & 0xff);
  frame += envelope;
  return frame;
}

bool FrameCodec::Next(Step& step, std::string& error) {
  step = Step{};
  if (failed_) {
    error = failure_;
    return false;
  }
  if (pending_ < 1 && Buffered() >= 4) {
    const auto* p = reinterpret_cast<const unsigned char*>(buffer_.data() + offset_);
    uint32_t raw = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    auto len = static_cast<int32_t>(raw);
    Consume(4);
    step.length = len;
    if (len < 1) {
      if (rules_.belowOne == BelowOne::Refuse) return Fail(fmt::format("length {} below 1", len), error);
      // Skipped: this step ends here, and the next one reads a new length.
      return true;
    }
    if (len > rules_.cap) return Fail(fmt::format("length {} above the cap of {}", len, rules_.cap), error);
    pending_ = len;
  }
  if (pending_ >= 1 && Buffered() >= static_cast<size_t>(pending_)) {
    const int32_t len = pending_;
    pending_ = 0;
    jproto::PktData pkt;
    bool ok = pkt.ParseFromArray(buffer_.data() + offset_, len);
    Consume(static_cast<size_t>(len));
    step.cut = static_cast<size_t>(len);
    if (!ok) return Fail(fmt::format("envelope of {} bytes does not decode", len), error);
    step.frame = Frame{pkt.id(), std::move(*pkt.mutable_data())};
  }
  return true;
}

void FrameCodec::Consume(size_t n) {
  offset_ += n;
  // Consumed bytes go once they are the larger part, so the buffer never grows past twice
  // what is held.
  if (offset_ > buffer_.size() / 2) {
    buffer_.erase(0, offset_);
    offset_ = 0;
  }
}

bool FrameCodec::Fail(std::string why, std::string& error) {
  failed_ = true;
  failure_ = std::move(why);
  error = failure_;
  return false;
}
