#pragma once
// The input of the current rendered frame: touches, the pointer, keys and typed text.
//
// Backends and the script runner only queue events (Queue*); the frame loop applies the
// queue once at the start of every frame (BeginFrame), so game code sees one consistent
// state for the whole frame. A finger that goes down and up between two frames is seen
// down in one frame and up in the next, never not at all. The pointer (mouse) acts as
// finger 0. Main thread only.
#include <string>
#include <vector>

#include "engine/input/Touch.h"
#include "engine/scene/Vector2.h"

class Input {
 public:
  // Read side.
  static const std::vector<Touch>& touches();
  static int touchCount();
  // The pointer's last known position, pressed or not (a touch moves it as well).
  static Vector2 mousePosition();
  static bool GetKey(int keyCode);      // held
  static bool GetKeyDown(int keyCode);  // went down this frame
  static bool GetKeyUp(int keyCode);    // went up this frame
  // UTF-8 text typed this frame.
  static const std::string& inputString();

  // Write side. Phase is Began, Moved, Ended or Canceled; a cancelled touch (the window
  // lost the focus) ends the touch like Ended, but buttons and text fields see no click.
  static void QueueTouch(int fingerId, TouchPhase phase, Vector2 screenPosition);
  static void QueuePointer(Vector2 screenPosition);
  static void QueueKey(int keyCode, bool down);
  static void QueueText(const std::string& utf8);

  // Frame loop.
  static void BeginFrame();
  static void Reset();
};
