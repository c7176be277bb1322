#pragma once
// A short notice that goes by itself ("report sent"): a line near the bottom of the screen,
// above the views, for kSeconds; showing another line restarts it. It takes no touches.
// Children found by name: text (label).
#include <string>

#include "ui/UIBase.h"

class Text;

class UIToast : public UIBase {
 public:
  static constexpr float kSeconds = 3.0f;
  Text* text = nullptr;

  // Opens the toast (or finds the open one) with `line`.
  static void Show(const std::string& line);

  void OnAwake() override;
  void Update() override;

 private:
  float left = kSeconds;
};
