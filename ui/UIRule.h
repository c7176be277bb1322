#pragma once
// The rules panel of the main menu (its child "Rule"): the goal, the five buttons and the
// red light, and a close button (btnRuleClose) that hides it again.
#include "engine/scene/Component.h"

class UIRule : public Component {
 public:
  void Awake() override;
  // Hides the panel.
  void Close();
  std::unique_ptr<Component> Clone() const override { return std::make_unique<UIRule>(); }
};
