// Fuzz target: the lobby's stream cutting. The first byte sets the size of the reads the rest
// arrives in. Whatever the bytes, a step completes at most one packet, a broken stream stays
// broken, nothing is buffered beyond what came in, and every packet re-encodes to a frame.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "base/Log.h"
#include "net/PktStream.h"
#include "tests/fuzz/FuzzInputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    Log::SetEcho(false);
    return true;
  }();
  (void)quiet;
  if (size == 0) return 0;
  size_t chunk = 1 + data[0] % PktStream::kReadMax;
  std::span<const uint8_t> rest(data + 1, size - 1);

  PktStream stream;
  bool broken = false;
  size_t fed = 0;
  // Reads first, then empty steps until nothing more comes out (one packet a step at most).
  for (size_t steps = 0; steps < rest.size() + 8; ++steps) {
    std::span<const uint8_t> read;
    if (fed < rest.size()) {
      size_t n = rest.size() - fed < chunk ? rest.size() - fed : chunk;
      read = rest.subspan(fed, n);
      fed += n;
    }
    PktStream::Step step = stream.Feed(read);
    if (broken) FuzzInputs::Check(step.failed);
    if (step.failed) {
      FuzzInputs::Check(!step.packet);
      FuzzInputs::Check(!step.error.empty());
      broken = true;
      continue;
    }
    FuzzInputs::Check(stream.Buffered() <= fed);
    if (step.packet) FuzzInputs::Check(PktStream::Encode(*step.packet).size() >= 4);
  }
  return 0;
}
