#pragma once
// The main menu view, opened when the main menu scene has loaded: the user's name and
// points, the join button, the quick-message editor and the rules panel (the hidden child
// "Rule").
//
// Children found by name: txName txPt (labels), btnJoin btnChatSetting btnHelp (buttons),
// Rule (panel, with its own UIRule and btnRuleClose).
#include "ui/UIBase.h"

class Text;
struct User;

class UIMain : public UIBase {
 public:
  Text* txName = nullptr;
  Text* txPt = nullptr;

  void OnAwake() override;
  void OnDestroy() override;

  // Asks for a room; without a user record it logs and does nothing.
  void Join();
  // The quick-message editor.
  void ChatQuickSetting();
  // Shows the rules panel.
  void Help();
  // The labels always show the logged-in user, whatever user the event carries.
  void OnUserUpt(const User& user);

 private:
  Object* rule = nullptr;
  bool listening = false;
};
