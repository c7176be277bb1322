#pragma once
// A uniform random number for presentation only (an idle blink, a jittered effect). It
// never reaches the simulation, which has its own fixed table.
class Random {
 public:
  // In [0, 1).
  static float value();
};
