#pragma once
// What the simulation may ask of a box's view. The simulation never calls a view directly:
// it queues an operation on the box (Box::AddOp) and the view runs it on the main thread.
#include <cstdint>

enum class ANIMA_TYPE : int32_t {
  move = 0,
  idle = 1,
  jump = 2,
  show = 3,
  catchIdle = 4,
  catchMove = 5,
  beCatch = 6,
};

class IBoxView {
 public:
  virtual ~IBoxView() = default;
  // Plays an animation of the box's sprite; a request for the animation already playing is ignored.
  virtual void SetAnima(ANIMA_TYPE animaType) = 0;
  // Restarts the sprite's current animation (after a death).
  virtual void ResetAnima() = 0;
  // Shows or hides the sprite only.
  virtual void SetSpriteVisible(bool visible) = 0;
  // Activates or deactivates the whole view object, sprite, labels and all.
  virtual void SetViewActive(bool active) = 0;
};
