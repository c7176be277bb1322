#pragma once
// The chat controls of a match: a button that opens a one-line text field, and the send
// button beside it (Enter in the field sends too). The quick-chat gesture (UIChatSelector)
// sits on the same view.
//
// Children found by name: btnChat, input (text field, with btnCommit), btnCommit.
#include "ui/UIBase.h"

class Button;
class InputField;

class UIController : public UIBase {
 public:
  InputField* input = nullptr;
  Button* btnChat = nullptr;
  Button* btnCommit = nullptr;

  void OnAwake() override;
  // Shows the text field and gives it the keyboard focus.
  void Chat();
  // Sends the field's text as room chat (an empty line too), clears and hides the field.
  void Commit();
};
