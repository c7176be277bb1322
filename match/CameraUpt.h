#pragma once
// Keeps the camera (its own object) on the target within the level's limits.
//
// The limits were drawn for a landscape screen. On a portrait or narrow one the camera zooms
// out until at least kMinWorldWidth world units are in view across, and its horizontal
// limits widen by what the view lost to the sides, so the player stays in view anywhere the
// level goes. While the touch pad is shown, the camera aims below the target by half the
// pad's height (and its lower limit gives way by as much), so the play stays clear of the
// pad.
#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"
#include "engine/scene/Vector3.h"

class Camera;
class Object;

class CameraUpt : public Component {
 public:
  // World units always in view across the screen.
  static constexpr float kMinWorldWidth = 14.0f;
  // The landscape view the levels' limits are drawn for: 16:9 at the scene's size.
  static constexpr float kDesignAspect = 16.0f / 9.0f;

  Handle<Object> target;
  float top = 4.0f;
  float bottom = 2.0f;
  float left = -2.0f;
  float right = 1.0f;
  Vector3 offset{0.0f, 0.0f, -6.0f};
  Object* mTrans = nullptr;
  // The camera's size as the scene set it, before any zoom.
  float baseSize = 0.0f;

  void Start() override;
  void LateUpdate() override;

  // Below the lower limit gives the lower limit, else above the upper gives the upper: when
  // the limits cross, the lower one wins (std::clamp would be undefined there).
  static float Clamp(float v, float lo, float hi);
  // The camera size that shows at least kMinWorldWidth across at this aspect (width over
  // height), never smaller than `base`.
  static float SizeFor(float base, float aspect);

 private:
  Camera* camera = nullptr;
};
