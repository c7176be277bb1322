#pragma once
// Keeps the camera (its own object) on the target within the level's limits.
#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"
#include "engine/scene/Vector3.h"

class Object;

class CameraUpt : public Component {
 public:
  Handle<Object> target;
  float top = 4.0f;
  float bottom = 2.0f;
  float left = -2.0f;
  float right = 1.0f;
  Vector3 offset{0.0f, 0.0f, -6.0f};
  Object* mTrans = nullptr;

  void Start() override { mTrans = object(); }
  void LateUpdate() override;

  // Below the lower limit gives the lower limit, else above the upper gives the upper: when
  // the limits cross, the lower one wins (std::clamp would be undefined there).
  static float Clamp(float v, float lo, float hi);
};
