#pragma once
// Immediate-mode drawing for OnGUI: a button and a label, drawn over everything else.
// Rectangles are screen pixels from the top left, y down (the way such tools lay out).
// Button returns true in the frame a touch ends inside it. What they draw goes into the
// frame's DrawList after everything else; in a frame that is not drawn (headless between
// screenshots) nothing is drawn but Button still answers.
//
// A touch that begins inside a rectangle that Button drew in the last frame belongs to that
// button: UIEvents routes it to no element beneath (so "Clear" over a view's button does
// not press both).
#include <string>

#include "engine/render/Color.h"
#include "engine/scene/Rect.h"
#include "engine/scene/Vector2.h"

class DrawList;
class RenderCache;

class GUI {
 public:
  static bool Button(Rect topLeftRect, const std::string& text);
  static void Label(Rect topLeftRect, const std::string& text, int fontSize = 20, Color color = Color::white());

  // True when a button drawn in the last frame covers the screen point (pixels, y up).
  static bool CoversPoint(Vector2 screenPoint);

  // Frame loop side.
  static void Begin(DrawList* list, RenderCache* cache);
  static void End();
  static void Reset();
};
