/*
 * Turns clicks and keys into opening, sending or closing one text field, and records the chat
 * lines that arrive on the message bus. The buttons, the field's submit and FormKeys lead to Chat,
 * Commit, Cancel or ToggleHistory, and whether the line is open is read from the field's own
 * active flag. Opening by key takes two steps: Update notes the press and LateUpdate calls Chat.
 * Sending adds nothing to the history; a line enters it when OnChatLine hears it.
 */
#include "ui/UIController.h"

#include "bus/JMsg.h"
#include "engine/input/Input.h"
#include "engine/input/KeyCode.h"
#include "engine/scene/Object.h"
#include "engine/scene/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIEvents.h"
#include "ui/FormKeys.h"
#include "ui/ISessionCommands.h"
#include "ui/ViewParts.h"

void UIController::OnAwake() {
  input = ViewParts::Find<InputField>(object(), "input");
  btnChat = ViewParts::Find<Button>(object(), "btnChat");
  btnCommit = ViewParts::Find<Button>(object(), "btnCommit");
  btnHistory = ViewParts::Find<Button>(object(), "btnHistory");
  historyPanel = object()->FindDeep("history");
  historyText = ViewParts::Find<Text>(object(), "historyText");
  if (btnChat)
    btnChat->onClick.AddListener([this] {
      if (IsOpen()) {
        Cancel();
      } else {
        Chat();
      }
    });
  if (btnCommit) btnCommit->onClick.AddListener([this] { Commit(); });
  if (btnHistory) btnHistory->onClick.AddListener([this] { ToggleHistory(); });
  if (historyPanel) historyPanel->SetActive(false);
  // Enter is the field's own (it sends); Escape closes the line unsent.
  keys = object()->AddComponent<FormKeys>();
  keys->onEscape = [this] { Cancel(); };
  keys->SetEnabled(false);  // hears keys only while the line is open
  if (input) {
    keys->fields = {input};
    input->onSubmit.AddListener([this](const std::string&) { Commit(); });
    input->object()->SetActive(false);
  }
  // The bus is given this view's pointer, so OnDestroy must remove the same event, object and
  // method; listening records that there is something to remove.
  JMsg::instance().ListenMsg(ChatEvent::CHAT_NOTIFY, this, &UIController::OnChatLine);
  listening = true;
}

void UIController::OnDestroy() {
  if (listening) JMsg::instance().RemoveMsg(ChatEvent::CHAT_NOTIFY, this, &UIController::OnChatLine);
  listening = false;
  UIBase::OnDestroy();
}

void UIController::OnChatLine(const jproto::ChatNotify& notify) {
  // Sender "Ann" with message "hi" is kept as "Ann:hi". With 50 lines held, the next one makes 51
  // and the oldest is dropped.
  history.push_back(notify.sender() + ":" + notify.msg());
  while (history.size() > kHistoryMax) history.pop_front();
  // A hidden panel is not rebuilt for each line; ToggleHistory rebuilds it when it is shown.
  if (historyPanel && historyPanel->activeSelf()) ShowHistory();
}

bool UIController::IsOpen() const { return input && input->object()->activeSelf(); }

void UIController::Update() {
  // Keys that open or show are for the match, not for a dialog or a text field.
  if (IsOpen() || FormKeys::Top() || UIEvents::focused() || FormKeys::HandledThisFrame()) return;
  if (closedFrame == Time::frameCount()) return;  // the Enter that sent the line opens no new one
  if (Input::GetKeyDown(KeyCode::Return) || Input::GetKeyDown(KeyCode::KeypadEnter) || Input::GetKeyDown('t')) {
    // Opened after this frame's updates, so that neither this Enter nor this T reaches the
    // field.
    openAtLateUpdate = true;
  } else if (Input::GetKeyDown('h')) {
    ToggleHistory();
  }
}

void UIController::LateUpdate() {
  if (!openAtLateUpdate) return;
  openAtLateUpdate = false;
  Chat();
}

void UIController::Chat() {
  if (!input) return;
  input->object()->SetActive(true);
  input->ActivateInputField();
  if (keys) keys->SetEnabled(true);
}

void UIController::Commit() {
  if (!input) return;
  // Read before Cancel, which empties the field.
  const std::string text = input->text();
  ISessionCommands::Get().SendRoomMsg(text);
  Cancel();
}

void UIController::Cancel() {
  if (!input) return;
  input->SetText("");
  input->DeactivateInputField();
  input->object()->SetActive(false);
  if (keys) keys->SetEnabled(false);
  // Commit ends here too, so Update ignores the open keys for the rest of this frame after either
  // way of closing.
  closedFrame = Time::frameCount();
}

void UIController::ToggleHistory() {
  if (!historyPanel) return;
  historyPanel->SetActive(!historyPanel->activeSelf());
  if (historyPanel->activeSelf()) ShowHistory();
}

void UIController::ShowHistory() {
  if (!historyText) return;
  std::string lines;
  for (const std::string& line : history) {
    // Each entry holds at least its colon, so lines is empty only before the first one: "A:hi" and
    // "B:yo" join with a single break and none at the ends.
    if (!lines.empty()) lines += "\n";
    lines += line;
  }
  historyText->text = lines;
}
