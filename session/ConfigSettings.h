#pragma once
// The client's address and URL settings and the constants that only the session layer reads
// (the core's own constants are in sim/Config.h). Every setting has a default and may be
// overridden for one run with `--set NAME=VALUE`, which the program applies before the
// engine starts. Main thread only, except that threads may read a value handed to them.
//
// Ports and URLs are read from here and nowhere else, so no call can take a literal port.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/wire/WireDefaults.h"

struct ConfigSettings {
  static constexpr const char* VERSION = WireDefaults::kVersion;
  static constexpr int BARRAGE_FLY_TIME = 10;

  // The defaults: the reference server on this machine.
  static inline const std::string kVersionCheckUrl = std::string(WireDefaults::kLocalHttp) + "/update";
  static inline const std::string kReportUrl = std::string(WireDefaults::kLocalHttp) + "/report";
  static inline const std::string kWebUrl = std::string(WireDefaults::kLocalHttp) + "/";
  static inline const std::string kPayUrl = std::string(WireDefaults::kLocalHttp) + "/pay";
  static constexpr int kGameSvrPort = WireDefaults::kLobbyPort;
  static constexpr int kRelaySvrPort = WireDefaults::kRelayPort;
  static constexpr int kPingPort = WireDefaults::kPingPort;

  // Settings.
  static inline std::string VERSION_CHECK_URL = kVersionCheckUrl;
  static inline std::string REPORT_URL = kReportUrl;
  static inline std::string WEB_URL = kWebUrl;
  static inline std::string PAY = kPayUrl;
  static inline std::string GAME_SVR_ADDR;   // set by the address lookup
  static inline std::string RELAY_SVR_ADDR;  // set by the address lookup
  static inline int GAME_SVR_PORT = kGameSvrPort;
  static inline int RELAY_SVR_PORT = kRelaySvrPort;
  static inline int PING_PORT = kPingPort;
  // Debug (test scene) settings. Each is empty until given on the command line, so that a
  // given value can win over the scene's own.
  static inline std::optional<int> DEBUG_STAGE_ID;
  static inline std::optional<bool> DEBUG_PLAYER2;
  static inline std::optional<bool> DEBUG_IGNORE_RED_LIGHT;
  // Seconds a match tries to join its relay again after the connection broke, before it
  // gives up with "SocketErr"; 0 gives up at once.
  static constexpr int kRelayRejoinSeconds = 10;
  static inline int RELAY_REJOIN_SECONDS = kRelayRejoinSeconds;
  // The language of the texts: "zh" (the string table) or "en" (StringTable.en).
  static constexpr const char* kLanguage = "zh";
  static inline std::string LANGUAGE = kLanguage;
  // The window fills the screen.
  static inline bool FULL_SCREEN = false;
  // Sound effects and the music loop, 0 ... 100 (0 mutes); a change is heard at once.
  static constexpr int kSoundVolume = 80;
  static constexpr int kMusicVolume = 40;
  static inline int SOUND_VOLUME = kSoundVolume;
  static inline int MUSIC_VOLUME = kMusicVolume;
  // Seconds of amber warning before each red light, 0 ... 60 (0: no warning).
  static constexpr int kRedLightWarnSeconds = 2;
  static inline int RED_LIGHT_WARN_SECONDS = kRedLightWarnSeconds;
  // How box views move between two world steps: "off" (they jump with each step),
  // "extrapolate" (ahead by their own speed, no added lag) or "interpolate" (between the
  // last two steps: smoothest, a step late).
  static inline std::string RENDER_SMOOTHING = "extrapolate";
  // The on-screen pad: "auto" (shown after a touch, hidden after a key or pad input),
  // "on" or "off". Its keys work whichever.
  static inline std::string TOUCH_PAD = "auto";
  // Headless runs only: SDL's disk audio driver writes what a player would hear to this file
  // (empty: the silent dummy driver).
  static inline std::string AUDIO_DUMP;
  // Called with a setting's name after Set changed it (the sound manager applies volumes).
  static inline std::function<void(std::string_view name)> onChanged;

  // Sets one setting by name from its text. False, leaving it unchanged, with one sentence
  // naming the setting in `error`, for an unknown name, a port outside 1...65535, a URL
  // that is not http or https, a flag that is not 0 or 1, a level number that is not a
  // non-negative integer, or an address with blanks or control characters.
  static bool Set(std::string_view name, std::string_view value, std::string& error);
  // Applies `--set` pairs in order; stops at the first bad one.
  static bool Apply(const std::vector<std::pair<std::string, std::string>>& pairs, std::string& error);
  // The names given with --set in this run (a saved value does not override them).
  static inline std::vector<std::string> commandLineNames;
  // The value of a setting as text, as Set takes it; empty for an unknown name.
  static std::string Get(std::string_view name);
  // Every setting back to its default (tests).
  static void Reset();

  // The names that Set accepts.
  static const std::vector<std::string_view>& Names();
};
