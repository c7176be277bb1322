#pragma once
// The match's only source of chance: a fixed permutation of 0..999 shared by every client,
// read at one position that the lobby chose for the room. Reading never advances, so every
// draw of one instance gives the same value.
#include <array>
#include <cstddef>
#include <cstdint>

class RandomTable {
 public:
  static const std::array<int32_t, 1000> nums;

  explicit RandomTable(int32_t randIdx) : idx(randIdx) {}

  // nums[idx mod 1000] / 999, in 0..1 both included; a negative idx counts back from the end.
  float GetRandom() const;
  // min + trunc((max - min) * GetRandom()), in min..max. The difference and the sum wrap as
  // 32-bit two's complement, so that room data at the edge of the range gives the same
  // number on every client instead of undefined behaviour.
  int32_t GetRandom(int32_t min, int32_t max) const;

  int32_t idx;
};
