/*
 * Turns packets into length-prefixed frames and cuts a received byte stream back into packets.
 * Bytes gather through Feed, and the caller repeats Next until it stops returning Packet, since
 * one Feed may bring several frames or only part of one. `offset_` marks how much of the buffer is
 * used up, and the first framing error is final: each later Next repeats it.
 */
#include "server/PacketFramer.h"

#include <fmt/format.h>

#include "net/wire/proto/PktData.pb.h"

std::string PacketFramer::Encode(int32_t id, std::string_view data) {
  jproto::PktData pkt;
  pkt.set_id(id);
  pkt.set_data(std::string(data));
  std::string body = pkt.SerializeAsString();
  // The envelope of a non-zero type is never empty, so no frame carries a length below 1.
  uint32_t len = static_cast<uint32_t>(body.size());
  std::string frame;
  frame.reserve(4 + body.size());
  // Low byte first whatever the host's byte order: a body of 300 bytes gets the prefix 2c 01 00
  // 00.
  for (int i = 0; i < 4; ++i) frame += static_cast<char>((len >> (8 * i)) & 0xff);
  frame += body;
  return frame;
}

PacketFramer::Status PacketFramer::Next(int32_t& id, std::string& data, std::string& error) {
  if (failed_) {
    error = failure_;
    return Status::Error;
  }
  if (Buffered() < 4) return Status::NeedMore;
  const auto* p = reinterpret_cast<const unsigned char*>(buffer_.data() + offset_);
  uint32_t raw = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  int32_t len = static_cast<int32_t>(raw);
  // A prefix with its top bit set has become negative and is refused here, before the length is
  // cast to size_t.
  if (len < 1 || len > maxPacket_) {
    failed_ = true;
    failure_ = len < 1 ? fmt::format("length {} below 1", len)
                       : fmt::format("length {} above the cap of {}", len, maxPacket_);
    error = failure_;
    return Status::Error;
  }
  if (Buffered() < 4 + static_cast<size_t>(len)) return Status::NeedMore;
  jproto::PktData pkt;
  bool ok = pkt.ParseFromArray(buffer_.data() + offset_ + 4, len);
  offset_ += 4 + static_cast<size_t>(len);
  // Consumed bytes go once they are the larger part, so the buffer never grows past two packets.
  if (offset_ > buffer_.size() / 2) {
    buffer_.erase(0, offset_);
    offset_ = 0;
  }
  if (!ok) {
    failed_ = true;
    failure_ = fmt::format("envelope of {} bytes does not decode", len);
    error = failure_;
    return Status::Error;
  }
  id = pkt.id();
  data = std::move(*pkt.mutable_data());
  return Status::Packet;
}
