#pragma once
// The lobby's wire framing, without sockets: a packet is its length L as a signed 32-bit
// little-endian integer, then L bytes of an encoded jproto::PktData envelope.
//
// Encode frames one envelope for sending. The receiving side is a step machine fed by the
// connection's receive thread: each step takes the bytes of at most one read (kReadMax),
// reads at most one length prefix and completes at most one packet, so a burst of packets
// reaches the game one per step. A length below 1 is consumed and skipped; a length above
// kMaxLen, or an envelope that does not decode, fails the connection (a stream that lost its
// framing can never be trusted again).
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "net/wire/proto/PktData.pb.h"

class PktStream {
 public:
  using Bytes = std::vector<uint8_t>;

  // Bytes taken by one read of the receive thread.
  static constexpr size_t kReadMax = 256;
  // The largest packet body accepted (1 MiB): lobby packets are a few hundred bytes, and a
  // longer length is a broken or hostile stream that would otherwise be buffered without end.
  static constexpr int32_t kMaxLen = 1 << 20;

  struct Step {
    std::optional<jproto::PktData> packet;  // the envelope completed in this step, if any
    bool failed = false;                    // the stream is broken; `error` says why
    std::string error;
  };

  // The length prefix and the encoded envelope.
  static Bytes Encode(const jproto::PktData& pkg);

  // Appends `read` (at most kReadMax bytes are expected, but any amount is taken) and runs one
  // step. After a failure every later step fails again.
  Step Feed(std::span<const uint8_t> read);

  // Forgets the length being assembled (the connection's error handling).
  void Reset() { len = 0; }

  size_t Buffered() const { return recvDataQueue.size(); }
  int32_t PendingLen() const { return len; }

 private:
  std::deque<uint8_t> recvDataQueue;
  int32_t len = 0;  // below 1 while a length prefix is awaited
  bool broken = false;
  std::string brokenWhy;
};
