#pragma once
// The message box: a text, a title, an OK button and an optional No button, a top-layer
// view over a full-screen touch blocker. There is at most one open: a second message
// replaces the text, title and callbacks of the open box and brings it to the front.
//
// Children found by name: text, tile (labels), btnYes, btnNo (buttons).
#include <functional>
#include <string>

#include "ui/UIBase.h"

class Button;
class Text;

class UIMsgbox : public UIBase {
 public:
  Text* text = nullptr;
  Text* tile = nullptr;
  Button* btnNo = nullptr;
  Button* btnYes = nullptr;
  std::function<void()> okCallback;
  std::function<void()> noCallback;

  // Where the buttons go: side by side with a No callback, OK alone in the middle without
  // one, when btnNo goes far up out of sight (still a finite position).
  static constexpr float kButtonY = -177.0f;
  static constexpr float kButtonX = 231.0f;
  static constexpr float kHiddenY = 100000.0f;

  void OnAwake() override;
  void Set(const std::string& str, std::function<void()> okCallback, std::function<void()> noCallback,
           const std::string& tile);
  // Each closes the box first, then runs its callback: a box the callback opens is a new one.
  void OnClickYes();
  void OnClickNo();
};
