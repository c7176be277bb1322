#pragma once
// Routes touches to the UI elements that take them (buttons, text fields, blockers).
// Once per frame, after input: a touch that begins goes to the topmost element under it
// that takes touches (later canvases and later siblings are on top); when that finger
// lifts, the element hears the release, and a click when the finger is still over it and
// it is still the topmost there. Plain images and labels let touches through. A touch that
// begins anywhere but on the focused text field ends its edit. Main thread only.
#include "engine/scene/Vector2.h"

class Component;
class InputField;

class UIEvents {
 public:
  static void Process();
  // The topmost active element taking touches whose rectangle holds the screen point.
  static Component* HitTest(Vector2 screenPoint);

  static InputField* focused();
  static void SetFocus(InputField* field);

  static void Reset();
};
