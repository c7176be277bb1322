#pragma once
// Where a box view draws its box between two world steps. The world steps about 30 times a
// second while the screen draws 60 or more, so drawing the stepped position alone moves
// things in visible jerks. Extrapolating draws the box ahead of its last step by its own
// speed for the time since that step, at most one step's motion, and is corrected by the
// next step: smooth, with no lag added. Interpolating draws between the last two steps:
// smoother still through sudden turns, but always up to a step behind. A catch-up run, a
// teleport, a reset to the birth point or any jump longer than kSnapDistance snaps: the view
// draws the world's position until the next step.
//
// Presentation only: it reads the world's positions and never writes them.
#include <string_view>

#include "sim/Vector2.h"

class MotionSmoother {
 public:
  enum class Mode { off, extrapolate, interpolate };

  // Longer moves within one step are a teleport, not motion.
  static constexpr float kSnapDistance = 1.5f;
  // The world's step length, used until the steps seen give a measure.
  static constexpr float kDefaultStepInterval = 1.0f / 30.0f;

  // The drawing mode of every box view (the RENDER_SMOOTHING setting).
  static inline Mode mode = Mode::extrapolate;
  // "off", "extrapolate", "interpolate"; anything else reads as extrapolate.
  static Mode ModeNamed(std::string_view name);

  // Where to draw at `now` (seconds, the frame clock), given the box's world position and
  // speed and the world's step counter. Call once per rendered frame.
  Vector2 Update(Mode mode, Vector2 pos, Vector2 speed, int updateIdx, float now) {
    // Most boxes stand still: nothing to work out.
    if (started && updateIdx == lastIdx && pos == lastPos && (snapped || (prevPos == pos && speed == Vector2{})))
      return pos;
    return Follow(mode, pos, speed, updateIdx, now);
  }
  // Draw the world's position until the next step (the box was put somewhere new).
  void Snap();

  float stepInterval() const { return interval; }

 private:
  Vector2 Follow(Mode mode, Vector2 pos, Vector2 speed, int updateIdx, float now);

  bool started = false;
  bool snapped = true;
  bool snapNext = false;
  int lastIdx = 0;
  float stepAt = 0.0f;
  float interval = kDefaultStepInterval;
  Vector2 prevPos;
  Vector2 lastPos;
};
