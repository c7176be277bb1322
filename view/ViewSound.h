#pragma once
// The sound requests of the views and overlays (a score, a catch, a red-light tick). The
// views sit below the session layer that owns the sound manager, so the manager installs
// itself here when it starts; before that, and in tests without it, a request is dropped.
#include <functional>
#include <string>

class ViewSound {
 public:
  static inline std::function<void(const std::string& clipName)> player;
  // While set, requests are dropped: the views replay a catch-up run's queued work at once,
  // and what happened during it is not to be heard.
  static inline bool muted = false;

  static void Play(const std::string& clipName) {
    if (player && !muted) player(clipName);
  }
};
