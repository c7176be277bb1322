#pragma once
// A button: a press and a release of the same finger inside it, with nothing that takes
// touches above it, runs its onClick actions (bound in code). Needs a RectTransform.
#include <functional>

#include "engine/scene/Component.h"
#include "engine/scene/Signal.h"

class Button : public Component {
 public:
  Signal<> onClick;
  bool interactable = true;
  // Runs before the actions of every button clicked, with the button (the game's click
  // sound).
  static inline std::function<void(Button&)> onAnyClick;

  void Load(const TemplateFields& fields) override;
  std::unique_ptr<Component> Clone() const override {
    auto b = std::make_unique<Button>();
    b->interactable = interactable;
    b->SetEnabled(enabled());
    return b;
  }
  bool TakesTouches() const override { return true; }
  void OnPointerClick() override;

  bool isPressed() const { return pressed_; }
  void OnPointerDown() override { pressed_ = true; }
  void OnPointerUp() override { pressed_ = false; }

 private:
  bool pressed_ = false;
};
