#pragma once
// The lobby's framing, one for client and server, with no socket: a frame is its length L as
// a signed 32-bit little-endian integer, then L bytes of an encoded jproto::PktData envelope
// (the packet type and the encoded message it carries).
//
// Encode builds one frame. The reader is a step machine: each Next takes at most one length
// prefix and completes at most one packet. The client calls it once per read, so a burst of
// packets reaches the game one per step; the server calls it until a step completes nothing.
// The two sides differ only in their Rules: the largest L accepted, and what an L below 1
// does (the client skips it and reads the next four bytes as a new length; the server
// refuses it). A refused length, a length above the cap or an envelope that does not decode
// breaks the stream for good: a stream that lost its framing can never be trusted again.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class FrameCodec {
 public:
  enum class BelowOne { Skip, Refuse };
  struct Rules {
    int32_t cap;        // the largest L accepted
    BelowOne belowOne;  // what an L below 1 does
  };
  struct Frame {
    int32_t type = 0;  // the envelope's id, a PKT_TYPE value
    std::string body;  // the envelope's data, the encoded message
  };
  // What one step did.
  struct Step {
    std::optional<int32_t> length;  // the length prefix taken in this step, if any
    size_t cut = 0;                 // envelope bytes taken in this step (0: none)
    std::optional<Frame> frame;     // the packet completed in this step, if any
  };

  // One frame for packet type `type` carrying `body`, the encoded message.
  static std::string Encode(int32_t type, std::string_view body);

  explicit FrameCodec(Rules rules) : rules_(rules) {}

  // Appends received bytes (any amount).
  void Append(std::string_view bytes) { buffer_.append(bytes); }
  // Runs one step. False once the stream is broken, with `error` saying why; every later step
  // fails with the same error. `step` tells what the step took, a failed one included.
  bool Next(Step& step, std::string& error);
  // Forgets the length being assembled; the bytes held stay (the client's error handling).
  void ForgetLength() { pending_ = 0; }
  // Bytes held that are neither a taken length prefix nor a packet yet.
  size_t Buffered() const { return buffer_.size() - offset_; }

 private:
  void Consume(size_t n);
  bool Fail(std::string why, std::string& error);

  Rules rules_;
  std::string buffer_;
  size_t offset_ = 0;
  int32_t pending_ = 0;  // the length of the packet being assembled; 0 while a prefix is awaited
  bool failed_ = false;
  std::string failure_;
};
