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

namespace {

// xorshift64*: small, fixed, and the same everywhere.
struct Rng {
  uint64_t s;
  uint32_t Next() {
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    return static_cast<uint32_t>((s * 2685821657736338717ULL) >> 32);
  }
};

uint8_t Draw(Rng& rng) {
  static const uint8_t kinds[] = {
      0x02, 0x02, 0x02, 0x02, 0x06, 0x01, 0x01, 0x05,  // run and jump, mostly to the right
      0x0a, 0x09, 0x08,                                // catch, alone or while running
      0x10, 0x00, 0x00,                                // show pose, stand still
      0x80, 0x82,                                      // hide
      0x60, 0x03,                                      // bits without effect, both sides at once
  };
  return kinds[rng.Next() % (sizeof kinds)];
}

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
  Rng rng{seed * 0x9E3779B97F4A7C15ULL + 1};
  std::vector<uint8_t> held(players, 0);
  std::vector<uint32_t> left(players, 0);
  std::vector<uint8_t> out;
  out.reserve(players * frames);
  for (uint64_t f = 0; f < frames; ++f) {
    for (uint64_t p = 0; p < players; ++p) {
      if (f < script.size()) {
        out.push_back(p == 0 ? script[f] : uint8_t{0x80});
        continue;
      }
      if (left[p] == 0) {
        held[p] = Draw(rng);
        left[p] = 1 + rng.Next() % 40;
      }
      --left[p];
      out.push_back(held[p]);
    }
  }
  bool written = std::fwrite(out.data(), 1, out.size(), stdout) == out.size() && std::fflush(stdout) == 0;
  return written ? 0 : 1;
}
