#pragma once
// The lobby's length-prefixed framing with no socket: a 4-byte little-endian length L, then
// L bytes of an encoded PktData envelope. Encode builds one frame; the decoder cuts a byte
// stream into envelopes. From a client, L below 1 or above the cap, or an envelope that does
// not decode, is a framing error: the connection is closed, not resynchronised.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class PacketFramer {
 public:
  enum class Status { NeedMore, Packet, Error };

  explicit PacketFramer(int32_t maxPacket) : maxPacket_(maxPacket) {}

  // One frame for packet type `id` carrying `data`, the encoded message.
  static std::string Encode(int32_t id, std::string_view data);

  // Appends received bytes.
  void Feed(const char* data, size_t size) { buffer_.append(data, size); }
  // Cuts the next packet: Packet fills `id` and `data`; Error fills `error` (and stays in
  // error); NeedMore waits for more bytes.
  Status Next(int32_t& id, std::string& data, std::string& error);
  // Bytes held that do not make a packet yet.
  size_t Buffered() const { return buffer_.size() - offset_; }

 private:
  int32_t maxPacket_;
  std::string buffer_;
  size_t offset_ = 0;
  bool failed_ = false;
  std::string failure_;
};
