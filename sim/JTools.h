#pragma once
// Small arithmetic helpers of the simulation.
struct JTools {
  // The argument with the larger magnitude; a tie gives v2.
  static float MaxAbs(float v1, float v2) {
    float a1 = v1 < 0.0f ? -v1 : v1;
    float a2 = v2 < 0.0f ? -v2 : v2;
    return a1 > a2 ? v1 : v2;
  }
};
