#pragma once
// The pseudo-random frame stream of the determinism checks, made in memory: the program
// bp_random_frames writes it, and tests that play the same stream make it here.
//
// While `script` (a one-player frame stream that reaches the score box) lasts, slot 0 plays
// it and the other slots stay hidden, so that the run surely scores; after it every slot draws
// its byte from a fixed generator: mostly running and jumping, with catching, the show pose
// and hiding mixed in, each held for a few frames as a finger would. Same arguments, same bytes.
#include <cstdint>
#include <vector>

namespace random_frames {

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

inline uint8_t Draw(Rng& rng) {
  static const uint8_t kinds[] = {
      0x02, 0x02, 0x02, 0x02, 0x06, 0x01, 0x01, 0x05,  // run and jump, mostly to the right
      0x0a, 0x09, 0x08,                                // catch, alone or while running
      0x10, 0x00, 0x00,                                // show pose, stand still
      0x80, 0x82,                                      // hide
      0x60, 0x03,                                      // bits without effect, both sides at once
  };
  return kinds[rng.Next() % (sizeof kinds)];
}

inline std::vector<uint8_t> Make(uint64_t players, uint64_t frames, uint64_t seed, const std::vector<uint8_t>& script) {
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
  return out;
}

}  // namespace random_frames
