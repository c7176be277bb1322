// bp_random_frames: writes a long pseudo-random frame stream for the determinism check.
//
//   bp_random_frames PLAYERS FRAMES SEED [SCRIPT] > out.frames
//
// While SCRIPT (a one-player frame stream that reaches the score box) lasts, slot 0 plays it
// and the other slots stay hidden, so that the run surely scores; after it every slot draws
// its byte from a fixed generator: mostly running and jumping, with catching, the show pose and
// hiding mixed in, each held for a few frames as a finger would. Same arguments, same bytes.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/determinism/RandomFrameStream.h"

namespace {

bool ParseNumber(const char* text, uint64_t& out) {
  std::string s(text);
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && ptr == s.data() + s.size();
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t players = 0, frames = 0, seed = 0;
  if (argc < 4 || argc > 5 || !ParseNumber(argv[1], players) || !ParseNumber(argv[2], frames) ||
      !ParseNumber(argv[3], seed) || players < 1 || players > 64) {
    std::fputs("usage: bp_random_frames PLAYERS FRAMES SEED [SCRIPT]\n", stderr);
    return 2;
  }
  std::vector<uint8_t> script;
  if (argc == 5) {
    std::ifstream in(argv[4], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "bp_random_frames: cannot read %s\n", argv[4]);
      return 2;
    }
    script.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::vector<uint8_t> out = random_frames::Make(players, frames, seed, script);
  bool written = std::fwrite(out.data(), 1, out.size(), stdout) == out.size() && std::fflush(stdout) == 0;
  return written ? 0 : 1;
}
