#pragma once
// The named constants that the deterministic core and the rest of the client share.
// The address and URL settings live with the session layer; these never change.
#include <cstdint>

struct Config {
  static constexpr const char* VERSION = "0.0.4";
  static constexpr int GAME_SVR_PORT = 6666;
  static constexpr int RELAY_SVR_PORT = 6671;
  static constexpr int PING_PORT = 6672;
  static constexpr float GAME_STEP_TIME = 0.02f;
  static constexpr int ONE_SEC_FRAME = 30;
  static constexpr int HEART_CYCLE_TIME = 60;
  static constexpr int HEART_TIME_OUT_TIME = 120;
  static constexpr int BARRAGE_FLY_TIME = 10;
  static constexpr float GAME_WORLD_SIZE_X_MIN = -40.0f;
  static constexpr float GAME_WORLD_SIZE_X_MAX = 40.0f;
  static constexpr float GAME_WORLD_SIZE_Y_MIN = -10.0f;
  static constexpr float GAME_WORLD_SIZE_Y_MAX = 40.0f;
};
