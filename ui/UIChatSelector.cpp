/*
 * Follows one finger from the quick-chat button to an option. Update latches the first touch found
 * on the button in fingerId, previews through Hover while that finger stays down, and on its end
 * sends through RunTrigger and returns to Idle. Other fingers are ignored while fingerId is set.
 */
#include "ui/UIChatSelector.h"

#include <string>

#include "engine/input/Input.h"
#include "engine/scene/Object.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "ui/CmdUI.h"
#include "ui/IQuickMsgs.h"
#include "ui/ISessionCommands.h"
#include "ui/ViewParts.h"

void UIChatSelector::OnAwake() {
  label = ViewParts::Find<Text>(object(), "quickPreview");
  mainRect = ViewParts::Find<RectTransform>(object(), "btnQuick");
  rects.clear();
  for (int i = 0; i < kOptionCount; ++i) {
    if (RectTransform* r = ViewParts::Find<RectTransform>(object(), "quick" + std::to_string(i))) rects.push_back(r);
  }
}

void UIChatSelector::Start() { Idle(); }

void UIChatSelector::Idle() {
  if (label) label->object()->SetActive(false);
  ShowOptions(false);
}

void UIChatSelector::ShowOptions(bool on) {
  const auto& list = IQuickMsgs::Messages();
  for (size_t i = 0; i < rects.size(); ++i) {
    rects[i]->object()->SetActive(on);
    // Each option shows the text it sends.
    if (Text* t = rects[i]->object()->GetComponentInChildren<Text>()) {
      const std::string msg = i < list.size() ? list[i] : std::string();
      // An option without a message shows a placeholder, and RunTrigger sends nothing for it.
      t->text = msg.empty() ? CmdUI::Text("QuickEmpty") : msg;
    }
  }
}

int UIChatSelector::OptionAt(Vector2 screenPos) const {
  // Where options overlap, the lowest index wins.
  for (size_t i = 0; i < rects.size(); ++i)
    if (rects[i]->Contains(screenPos)) return static_cast<int>(i);
  return -1;
}

void UIChatSelector::Hover(Vector2 screenPos) {
  if (!label) return;
  const int i = OptionAt(screenPos);
  if (i < 0) {
    label->object()->SetActive(false);
    return;
  }
  const auto& list = IQuickMsgs::Messages();
  const std::string msg = static_cast<size_t>(i) < list.size() ? list[i] : std::string();
  label->text = "\"" + msg + "\"";
  label->object()->localPosition = rects[i]->object()->localPosition;
  label->object()->SetActive(true);
}

void UIChatSelector::Update() {
  if (!mainRect) return;
  const auto& touches = Input::touches();
  if (fingerId < 0) {
    for (const Touch& t : touches) {
      if (mainRect->Contains(t.position)) {
        fingerId = t.fingerId;
        ShowOptions(true);
        break;
      }
    }
    // A finger latched just above goes on in the same frame, so a touch already ending is still
    // resolved.
    if (fingerId < 0) return;
  }
  const Touch* followed = nullptr;
  for (const Touch& t : touches) {
    if (t.fingerId == fingerId) {
      followed = &t;
      break;
    }
  }
  // An ended touch still carries a position, and that final position picks the option.
  if (followed && followed->phase != TouchPhase::Ended && followed->phase != TouchPhase::Canceled) {
    Hover(followed->position);
    return;
  }
  // Released before sending, so the next frame can latch a new finger.
  fingerId = -1;
  // A vanished finger ends far outside the screen, on no option.
  const Vector2 last = followed ? followed->position : Vector2{-1.0e6f, -1.0e6f};
  const int i = OptionAt(last);
  if (i >= 0) RunTrigger(i);
  Idle();
}

void UIChatSelector::RunTrigger(int i) {
  const auto& list = IQuickMsgs::Messages();
  // Checked again because callers may pass any index, and the list can be shorter than the
  // options.
  if (i < 0 || static_cast<size_t>(i) >= list.size() || list[i].empty()) return;
  ISessionCommands::Get().SendRoomMsg(list[i]);
}
