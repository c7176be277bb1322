#pragma once
// Where an on-screen button sits when the settings say so: "input.touch.<ctlName>" is
// "x,y,w,h" in thousandths of the screen, from its top left corner. A placement is always
// made usable: at least 5 % of the screen's short side each way, no larger than the
// screen, and moved inside it. A value that is not four integers is no placement: the
// button keeps the template's rectangle.
#include <optional>
#include <string>

#include "engine/scene/Rect.h"

class RectTransform;

class TouchLayout {
 public:
  static constexpr float kMinShare = 0.05f;  // of the short side

  struct Thousandths {
    int x = 0, y = 0, w = 0, h = 0;
  };

  static std::string SettingKey(const std::string& ctlName) { return "input.touch." + ctlName; }
  static std::optional<Thousandths> Parse(const std::string& text);
  // The placement in screen pixels (origin lower left, y up), clamped as above.
  static Rect ToScreen(const Thousandths& t, int screenWidth, int screenHeight);
  // A screen rectangle back to thousandths (what the editor saves).
  static Thousandths FromScreen(const Rect& r, int screenWidth, int screenHeight);
  static std::string Format(const Thousandths& t);
  // Puts a UI element at a screen rectangle (its parent fills the canvas).
  static void Place(RectTransform& rt, const Rect& screenRect);
};
