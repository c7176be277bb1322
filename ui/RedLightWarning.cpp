#include "ui/RedLightWarning.h"

RedLightWarning::Look RedLightWarning::Upt(int32_t frameCount, int32_t nextRedFrame, bool active, int seconds) {
  Look look;
  bool fresh = false;
  if (seen && nextRedFrame != lastNext) {
    // The rule moved its next strike on: the last one struck at the frame it named.
    hasStrike = true;
    strikeFrame = lastNext;
    fresh = strikeFrame - frameCount <= kFreshFrames;
  }
  seen = true;
  lastNext = nextRedFrame;
  // The strike is heard with the warning off too: only the lamp is switched off.
  look.strikeNow = fresh;
  if (seconds <= 0) {
    lastSecond = -1;
    return look;
  }
  if (hasStrike) {
    const int32_t since = strikeFrame - frameCount;
    if (since >= 0 && since < kRedHoldFrames) {
      look.state = State::red;
      lastSecond = -1;
      return look;
    }
  }
  const int32_t warnFrames = seconds * kFramesPerSecond;
  const int32_t left = frameCount - nextRedFrame;
  if (!active || left <= 0 || left > warnFrames) {
    lastSecond = -1;
    return look;
  }
  look.state = State::amber;
  look.secondsLeft = (left + kFramesPerSecond - 1) / kFramesPerSecond;
  look.progress = 1.0f - static_cast<float>(left) / static_cast<float>(warnFrames);
  look.newSecond = look.secondsLeft != lastSecond;
  lastSecond = look.secondsLeft;
  return look;
}
