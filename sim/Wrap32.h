#pragma once
// 32-bit two's complement arithmetic for the integers that outside data (room settings, level
// values, frame counts) can push to the edge of the range. Signed overflow is undefined in
// C++; going through unsigned arithmetic gives every client the same wrapped result.
#include <cstdint>

struct Wrap32 {
  static constexpr int32_t Add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
  }
  static constexpr int32_t Sub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
  }
  static constexpr int32_t Mul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
  }
  // The lowest int negates to itself.
  static constexpr int32_t Neg(int32_t a) { return Sub(0, a); }
};
