#pragma once
// The "reconnecting" notice of a match whose relay connection broke: the text of
// "RelayRejoining" with the seconds left before the match gives up. The match host opens it,
// sets the deadline and closes it. Children found by name: text (label).
#include "ui/UIBase.h"

class Text;

class UIRejoin : public UIBase {
 public:
  Text* text = nullptr;
  // The engine time (Time::time) at which the match gives up.
  float deadline = 0.0f;

  void OnAwake() override;
  void Update() override;
};
