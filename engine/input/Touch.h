#pragma once
// One finger on the screen. Positions are screen pixels, origin at the lower left, y up.
#include "engine/scene/Vector2.h"

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int fingerId = 0;
  TouchPhase phase = TouchPhase::Began;
  Vector2 position;
};
