#pragma once
// Every bit a step leaves on every box, in the combined order, so that two runs of the same
// world (the index and the full walk) can be compared box by box after every step. The dump
// of the replay command shows positions and speeds; this also holds the acceleration and the
// four hit flags.
#include <bit>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "sim/World.h"

struct BoxBits {
  int32_t type;
  uint32_t px, py, sx, sy, ax, ay;
  bool top, bottom, left, right, die, enable;
  bool operator==(const BoxBits&) const = default;
};

using WorldBits = std::vector<BoxBits>;

inline WorldBits TakeBits(const World& world) {
  WorldBits bits;
  world.ForEachBox([&](const Box& b) {
    bits.push_back({static_cast<int32_t>(b.boxType), std::bit_cast<uint32_t>(b.pos.x), std::bit_cast<uint32_t>(b.pos.y),
                    std::bit_cast<uint32_t>(b.speed.x), std::bit_cast<uint32_t>(b.speed.y),
                    std::bit_cast<uint32_t>(b.a.x), std::bit_cast<uint32_t>(b.a.y), b.hitTop, b.hitBottom, b.hitLeft,
                    b.hitRight, b.isDie, b.enable});
    return true;
  });
  return bits;
}

inline std::string Describe(const BoxBits& b) {
  std::ostringstream s;
  s << "type " << b.type << std::hex << " pos " << b.px << "," << b.py << " speed " << b.sx << "," << b.sy << " a "
    << b.ax << "," << b.ay << std::dec << " hit t" << b.top << " b" << b.bottom << " l" << b.left << " r" << b.right
    << " die " << b.die << " enable " << b.enable;
  return s.str();
}

// The first step and box where two runs differ, as a line for a failure message; empty when
// every step of both is the same.
inline std::string FirstDifference(const std::vector<WorldBits>& a, const std::vector<WorldBits>& b) {
  if (a.size() != b.size())
    return "the runs have " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + " steps";
  for (size_t step = 0; step < a.size(); ++step) {
    if (a[step] == b[step]) continue;
    std::ostringstream s;
    s << "step " << step + 1 << ": ";
    if (a[step].size() != b[step].size()) {
      s << a[step].size() << " boxes against " << b[step].size();
      return s.str();
    }
    for (size_t i = 0; i < a[step].size(); ++i) {
      if (a[step][i] == b[step][i]) continue;
      s << "box " << i << "\n  index: " << Describe(a[step][i]) << "\n  walk:  " << Describe(b[step][i]);
      return s.str();
    }
  }
  return "";
}
