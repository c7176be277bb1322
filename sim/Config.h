#pragma once
// The named constants that the deterministic core reads: the step time, the frames of a
// match second and the world's bounds. Versions, ports and timings of the session live in
// session/ConfigSettings.h; these never change.
#include <cstdint>

struct Config {
  static constexpr float GAME_STEP_TIME = 0.02f;
  static constexpr int ONE_SEC_FRAME = 30;
  static constexpr float GAME_WORLD_SIZE_X_MIN = -40.0f;
  static constexpr float GAME_WORLD_SIZE_X_MAX = 40.0f;
  static constexpr float GAME_WORLD_SIZE_Y_MIN = -10.0f;
  static constexpr float GAME_WORLD_SIZE_Y_MAX = 40.0f;
};
