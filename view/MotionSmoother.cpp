#include "view/MotionSmoother.h"

#include <cmath>

#include "sim/Config.h"

namespace {
float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
}  // namespace

MotionSmoother::Mode MotionSmoother::ModeNamed(std::string_view name) {
  if (name == "off") return Mode::off;
  if (name == "interpolate") return Mode::interpolate;
  return Mode::extrapolate;
}

void MotionSmoother::Snap() {
  // Also through the step that brought the news, which the view may see only after this.
  snapped = true;
  snapNext = true;
  prevPos = lastPos;
}

Vector2 MotionSmoother::Follow(Mode m, Vector2 pos, Vector2 speed, int updateIdx, float now) {
  if (!started) {
    started = true;
    lastIdx = updateIdx;
    stepAt = now;
    prevPos = lastPos = pos;
    snapped = true;
    return pos;
  }
  if (updateIdx != lastIdx) {
    int steps = updateIdx - lastIdx;
    float seen = now - stepAt;
    // The relay's frames arrive at their own pace: learn it from the steps seen one by one,
    // slowly, so that one late frame does not shake every view.
    if (steps == 1 && seen > 0.0f) interval = Clamp(interval * 0.85f + seen * 0.15f, 1.0f / 120.0f, 0.1f);
    Vector2 moved = pos - lastPos;
    bool jumped = std::sqrt(moved.x * moved.x + moved.y * moved.y) > kSnapDistance;
    // More than two steps in one rendered frame: a catch-up run, whose motion is past.
    snapped = snapNext || jumped || steps < 0 || steps > 2;
    snapNext = false;
    // Where the box was one step ago (two steps in one frame: half-way).
    prevPos = snapped ? pos : (steps == 2 ? lastPos + moved * 0.5f : lastPos);
    lastPos = pos;
    lastIdx = updateIdx;
    stepAt = now;
  } else if (pos.x != lastPos.x || pos.y != lastPos.y) {
    // Moved without a step (the view's box was put back by hand): draw it where it is.
    lastPos = prevPos = pos;
    snapped = true;
  }
  if (m == Mode::off || snapped) return pos;
  float frac = Clamp((now - stepAt) / interval, 0.0f, 1.0f);
  if (m == Mode::interpolate) return prevPos + (pos - prevPos) * frac;
  // Along an axis on which the last step did not move the box the way its speed points, it
  // is held (it stands on the ground, or leans on a wall): drawing it ahead there would
  // sink it into the stone and pull it back at every step.
  Vector2 moved = pos - prevPos;
  Vector2 v{(moved.x > 0.0f) == (speed.x > 0.0f) && moved.x != 0.0f ? speed.x : 0.0f,
            (moved.y > 0.0f) == (speed.y > 0.0f) && moved.y != 0.0f ? speed.y : 0.0f};
  return pos + v * (Config::GAME_STEP_TIME * frac);
}
