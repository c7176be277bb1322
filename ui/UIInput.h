#pragma once
// The text input dialog: a title, a one-line text field, OK, No and a close button, a
// top-layer view over a full-screen touch blocker. OK and No hand the callback the text
// as it stands; close calls nothing.
//
// Children found by name: input (text field), tile (label), btnYes, btnNo, btnClose.
#include <functional>
#include <string>

#include "ui/UIBase.h"

class Button;
class InputField;
class Text;

class UIInput : public UIBase {
 public:
  Text* tile = nullptr;
  Button* btnNo = nullptr;
  Button* btnYes = nullptr;
  Button* btnClose = nullptr;
  InputField* input = nullptr;
  std::function<void(const std::string&)> okCallback;
  std::function<void(const std::string&)> noCallback;

  static constexpr float kButtonY = -209.0f;
  static constexpr float kButtonX = 231.0f;
  static constexpr float kHiddenY = 100000.0f;

  void OnAwake() override;
  void Set(std::function<void(const std::string&)> okCallback, std::function<void(const std::string&)> noCallback,
           const std::string& tile);
  // Each closes the dialog first, then runs its callback with the text.
  void OnClickYes();
  void OnClickNo();
  void Close() { UIBase::Destroy(); }

 private:
  void Finish(std::function<void(const std::string&)> callback);
};
