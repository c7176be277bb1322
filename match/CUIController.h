#pragma once
// One on-screen action button of the control pad: a screen rectangle and the bit it
// presses. It only tells whether a finger is on it (CheckTouch); LocalInput ORs that with
// the keys and pads into the shared mask `b`. Keys are bindings of LocalInput, not of the
// button, so hiding or moving a button never switches a key off.
//
// Where it sits: the template's rectangle, unless the settings place it
// ("input.touch.<object name>", see TouchLayout), applied when it starts and whenever the
// window changes size. "input.touch.opacity" (0 ... 100) sets how opaque its image is.
//
// Template fields: action (a BitMask action, "A" ... "H").
#include <vector>

#include "engine/scene/Component.h"
#include "players/BitMask.h"

class RectTransform;

class CUIController : public Component {
 public:
  // The shared local input, written by LocalInput::Compute only.
  static BitMask b;
  // The buttons in play, in the order they woke.
  static const std::vector<CUIController*>& All();

  BitMask::Action action = BitMask::Action::A;
  RectTransform* rectTrans = nullptr;
  // The image's opacity while the pad is shown (the template's, or the setting's); the pad
  // view hides the button and lights it while pressed from there.
  float opacity = 1.0f;

  ~CUIController() override;
  void Load(const TemplateFields& fields) override;
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  // A finger is on the button (an active one).
  bool CheckTouch() const;
  // Places the button and sets its opacity from the settings.
  void ApplySettings();

 private:
  int placedWidth = 0;
  int placedHeight = 0;
};
