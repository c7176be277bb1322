#pragma once
// One on-screen action button of the control pad. All buttons feed one process-wide mask,
// the local input that the match host sends when it changes: the button's bit is set while
// its key is held or a finger is on it. A button that is disabled or destroyed clears its
// bit, so a finger lifted after a scene change cannot leave it set.
//
// Template fields: action (a BitMask action, "A" ... "H"), key (a character code, or a text
// whose first character is the key; default 'a').
#include "engine/scene/Component.h"
#include "players/BitMask.h"

class RectTransform;

class CUIController : public Component {
 public:
  static constexpr int kDefaultKey = 97;  // 'a'

  // The shared local input.
  static BitMask b;

  BitMask::Action action = BitMask::Action::A;
  int key = kDefaultKey;
  RectTransform* rectTrans = nullptr;

  void Load(const TemplateFields& fields) override;
  void Start() override;
  void Update() override;
  void OnDisable() override { b.Del(action); }
  void OnDestroy() override { b.Del(action); }

  bool CheckTouch() const;
};
