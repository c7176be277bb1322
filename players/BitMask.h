#pragma once
// One player's action byte for one frame. The touch controls make it, the relay carries it
// unchanged, and every client applies it to the same player.
#include <cstdint>

class BitMask {
 public:
  enum class Action : uint8_t {
    A = 0,  // move left while held
    B = 1,  // move right while held
    C = 2,  // jump
    D = 3,  // catch while held
    E = 4,  // show pose while held
    F = 5,  // no effect
    G = 6,  // no effect
    H = 7,  // hidden: out of play and invisible
  };

  void Set(Action a) { b = static_cast<uint8_t>(b | (1u << static_cast<unsigned>(a))); }
  void Del(Action a) { b = static_cast<uint8_t>(b & ~(1u << static_cast<unsigned>(a))); }
  bool Check(Action a) const { return (b >> static_cast<unsigned>(a)) & 1u; }

  uint8_t b = 0;
};
