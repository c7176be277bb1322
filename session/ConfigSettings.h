#pragma once
// The session's named constants: the client version, the server ports, the heartbeat and
// chat timings. They are the defaults of settings that `--set NAME=VALUE` will override; the
// deterministic core never reads them (its constants are in sim/Config.h).
struct ConfigSettings {
  static constexpr const char* VERSION = "0.0.4";
  static constexpr int GAME_SVR_PORT = 6666;
  static constexpr int RELAY_SVR_PORT = 6671;
  static constexpr int PING_PORT = 6672;
  // Seconds between heartbeats, and without an answer before the connection counts as lost.
  static constexpr int HEART_CYCLE_TIME = 60;
  static constexpr int HEART_TIME_OUT_TIME = 120;
  // Seconds a chat line flies across the screen.
  static constexpr int BARRAGE_FLY_TIME = 10;
};
