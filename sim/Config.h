#pragma once
// The named constants that the deterministic core reads. The version, the ports, the URLs
// and the lobby's timings live with the session layer (session/ConfigSettings.h).
#include <cstdint>

struct Config {
  static constexpr float GAME_STEP_TIME = 0.02f;
  static constexpr int ONE_SEC_FRAME = 30;
  static constexpr float GAME_WORLD_SIZE_X_MIN = -40.0f;
  static constexpr float GAME_WORLD_SIZE_X_MAX = 40.0f;
  static constexpr float GAME_WORLD_SIZE_Y_MIN = -10.0f;
  static constexpr float GAME_WORLD_SIZE_Y_MAX = 40.0f;
};
