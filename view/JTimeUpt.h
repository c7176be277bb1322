#pragma once
// The countdown text of a random item box: its remaining cool-down, empty when it has none.
#include "engine/scene/Component.h"

class ITimer;
class Text;

class JTimeUpt : public Component {
 public:
  Text* text = nullptr;
  ITimer* timer = nullptr;

  void Awake() override;
  void Update() override;
  void SetTimer(ITimer* t) { timer = t; }
};
