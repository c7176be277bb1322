#pragma once
// The touch-button editor: the control pad's buttons where they are now (the template's
// rectangles, or the settings' placements), to be dragged elsewhere (a finger on a button)
// or resized (a finger on its lower right corner). Positions and sizes snap to 1 % of the
// screen, stay inside it at 5 % of its short side or more, and never overlap another
// button: a drag that would overlap stops where it last fitted. btnSave writes every
// button's placement into the settings ("input.touch.<ctlName>", thousandths of the
// screen) and closes; btnCancel closes and changes nothing. Texts from the string table.
#include <map>
#include <string>
#include <vector>

#include "engine/scene/Rect.h"
#include "engine/scene/Vector2.h"
#include "ui/UIBase.h"

class RectTransform;

class UITouchEditor : public UIBase {
 public:
  static constexpr float kCornerShare = 0.25f;  // of the button's size, at its lower right

  void OnAwake() override;
  void Update() override;
  void Save();

  // The buttons being edited, by name (ctlLeft ...), and their screen rectangles now.
  std::map<std::string, RectTransform*> buttons;
  Rect RectOf(const std::string& name) const;

 private:
  // Snapped and clamped; false when it would overlap another button.
  bool Fits(const std::string& name, Rect& r) const;

  int finger = -1;
  std::string dragged;
  bool resizing = false;
  Vector2 grabbedAt;
  Rect startRect;
};
