#pragma once
// The chat controls of a match: a button that opens a one-line text field, and the send
// button beside it. By keyboard: Enter or T opens the line, Enter sends, Escape closes it
// unsent; the chat button toggles it. H, or the history button, shows the last chat lines.
// The quick-chat gesture (UIChatSelector) sits on the same view.
//
// Children found by name: btnChat, input (text field, with btnCommit), btnCommit,
// btnHistory, history (panel) with historyText (label).
#include <deque>
#include <string>

#include "net/wire/proto/chatDataType.pb.h"
#include "ui/UIBase.h"

class Button;
class FormKeys;
class InputField;
class Object;
class Text;

class UIController : public UIBase {
 public:
  InputField* input = nullptr;
  Button* btnChat = nullptr;
  Button* btnCommit = nullptr;

  // The last kHistoryMax chat lines a match heard ("sender:msg"), oldest first; kept from
  // one match to the next.
  static constexpr size_t kHistoryMax = 50;
  static inline std::deque<std::string> history;

  Button* btnHistory = nullptr;
  Object* historyPanel = nullptr;
  Text* historyText = nullptr;
  FormKeys* keys = nullptr;  // Enter and Escape of the open line

  void OnAwake() override;
  void Update() override;
  void LateUpdate() override;
  void OnDestroy() override;
  // Shows the text field and gives it the keyboard focus.
  void Chat();
  // Sends the field's text as room chat (an empty line too), clears and hides the field.
  void Commit();
  // Clears and hides the field, sending nothing.
  void Cancel();
  bool IsOpen() const;
  void ToggleHistory();
  void ShowHistory();
  void OnChatLine(const jproto::ChatNotify& notify);

 private:
  bool openAtLateUpdate = false;
  int closedFrame = -1;
  bool listening = false;
};
