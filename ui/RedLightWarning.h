#pragma once
// What the red-light warning shows at a moment of the match, worked out from the rule's
// clock alone: the rule fixes every red light's frame in advance (nextRedFrame), so each
// client can warn before it strikes. Amber for the last RED_LIGHT_WARN_SECONDS before a
// strike, with the whole seconds left; red from the strike for as long as its effect is on
// screen (kRedHoldFrames). Fed once per rendered frame, never during a catch-up run; a
// strike it sees only long after (the run stepped past it) shows nothing.
#include <cstdint>

class RedLightWarning {
 public:
  enum class State { off, amber, red };
  struct Look {
    State state = State::off;
    int secondsLeft = 0;     // amber: whole seconds to the strike, rounded up
    float progress = 0.0f;   // amber: 0 when the warning begins, 1 at the strike
    bool strikeNow = false;  // a strike was seen within kFreshFrames of it happening
    bool newSecond = false;  // amber: secondsLeft changed (a tick of the countdown)
  };

  static constexpr int kFramesPerSecond = 30;
  // The red state lasts one second of match time after the strike.
  static constexpr int kRedHoldFrames = 30;
  // A strike seen at most this many frames late still sounds (a few frames pass between
  // two rendered frames when frames bunch up).
  static constexpr int kFreshFrames = 5;

  // The warning's length in seconds (RED_LIGHT_WARN_SECONDS); 0 shows nothing (a strike is
  // still reported, to be heard).
  static inline int warnSeconds = 2;

  // `frameCount` and `nextRedFrame` are the rule's; `active` is false once the rule can
  // strike no more (the match time is over, or no strike is ever due).
  Look Upt(int32_t frameCount, int32_t nextRedFrame, bool active, int seconds);

 private:
  bool seen = false;
  int32_t lastNext = 0;
  bool hasStrike = false;
  int32_t strikeFrame = 0;
  int lastSecond = -1;
};
