#pragma once
// A touch area that calls its callback on every frame a finger, or the pointer (pressed or
// not), is over it. No press or release edge is detected.
#include <functional>

#include "engine/scene/Component.h"

class RectTransform;

class CUITouchTrigger : public Component {
 public:
  RectTransform* rectTrans = nullptr;
  std::function<void()> f;

  void Set(std::function<void()> callback) { f = std::move(callback); }
  void Start() override;
  void Update() override;
  bool CheckTouch() const;
  void OnTouchDown() {
    if (f) f();
  }
};
