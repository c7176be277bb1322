// Fuzz target: the lobby's frame codec under both sides' rules. The first byte sets the size
// of the reads the rest arrives in. Under the client's rules (one step per read, short
// lengths skipped, a 1 MiB cap): a step completes at most one packet, a broken stream stays
// broken, nothing is buffered beyond what came in. Under the server's (steps until none
// completes a packet, short lengths refused, a 64 KiB cap): a broken stream stays broken.
// Both: every packet re-encodes to a frame that reads back the same, and the server's
// packets are the first of the client's (the two agree until the server refuses).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "net/wire/FrameCodec.h"
#include "tests/fuzz/FuzzInputs.h"

namespace {

constexpr FrameCodec::Rules kClient{1 << 20, FrameCodec::BelowOne::Skip};
constexpr FrameCodec::Rules kServer{64 * 1024, FrameCodec::BelowOne::Refuse};

void CheckReEncodes(const FrameCodec::Frame& f) {
  std::string frame = FrameCodec::Encode(f.type, f.body);
  // An envelope of type 0 with no data (only unknown fields on the wire) re-encodes to
  // nothing; neither side sends one.
  if (frame.size() == 4) {
    FuzzInputs::Check(f.type == 0 && f.body.empty());
    return;
  }
  for (FrameCodec::Rules rules : {kClient, kServer}) {
    if (static_cast<int64_t>(frame.size()) - 4 > rules.cap) continue;
    FrameCodec again(rules);
    again.Append(frame);
    FrameCodec::Step step;
    std::string error;
    FuzzInputs::Check(again.Next(step, error) && step.frame);
    FuzzInputs::Check(step.frame->type == f.type && step.frame->body == f.body && again.Buffered() == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t chunk = 1 + data[0] % 256;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);

  // The client: reads first, then empty steps until nothing more comes out.
  std::vector<FrameCodec::Frame> clientFrames;
  {
    FrameCodec stream(kClient);
    bool broken = false;
    std::string firstError;
    size_t fed = 0;
    for (size_t steps = 0; steps < rest.size() + 8; ++steps) {
      const size_t n = std::min(chunk, rest.size() - fed);
      stream.Append(rest.substr(fed, n));
      fed += n;
      FrameCodec::Step step;
      std::string error;
      const bool ok = stream.Next(step, error);
      if (broken) FuzzInputs::Check(!ok && error == firstError);
      if (!ok) {
        FuzzInputs::Check(!step.frame && !error.empty());
        if (!broken) firstError = error;
        broken = true;
        continue;
      }
      FuzzInputs::Check(stream.Buffered() <= fed);
      if (step.frame) {
        FuzzInputs::Check(step.cut > 0);
        CheckReEncodes(*step.frame);
        clientFrames.push_back(std::move(*step.frame));
      }
    }
  }

  // The server: every packet a read makes whole, at once.
  std::vector<FrameCodec::Frame> serverFrames;
  {
    FrameCodec stream(kServer);
    bool broken = false;
    size_t fed = 0;
    while (fed < rest.size() && !broken) {
      const size_t n = std::min(chunk, rest.size() - fed);
      stream.Append(rest.substr(fed, n));
      fed += n;
      for (;;) {
        FrameCodec::Step step;
        std::string error;
        if (!stream.Next(step, error)) {
          FuzzInputs::Check(!error.empty());
          broken = true;
          FrameCodec::Step later;
          std::string again;
          FuzzInputs::Check(!stream.Next(later, again) && again == error && !later.frame);
          break;
        }
        if (!step.frame) break;
        CheckReEncodes(*step.frame);
        serverFrames.push_back(std::move(*step.frame));
      }
    }
  }

  FuzzInputs::Check(serverFrames.size() <= clientFrames.size());
  for (size_t i = 0; i < serverFrames.size(); ++i) {
    FuzzInputs::Check(serverFrames[i].type == clientFrames[i].type && serverFrames[i].body == clientFrames[i].body);
  }
  return 0;
}
