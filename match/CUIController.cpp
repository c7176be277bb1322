#include "match/CUIController.h"

#include "engine/ui/Input.h"
#include "engine/scene/Object.h"
#include "engine/ui/RectTransform.h"
#include "engine/scene/TemplateFields.h"
#include "engine/ui/UIEvents.h"

BitMask CUIController::b;

void CUIController::Load(const TemplateFields& f) {
  action = static_cast<BitMask::Action>(f.Enum("action", {"A", "B", "C", "D", "E", "F", "G", "H"}, 0));
  if (f.Has("key") && f.raw()["key"].is_string()) {
    std::string text = f.Text("key");
    key = text.empty() ? kDefaultKey : static_cast<unsigned char>(text[0]);
  } else {
    key = f.Int("key", kDefaultKey);
  }
}

void CUIController::Start() { rectTrans = object()->GetComponent<RectTransform>(); }

bool CUIController::CheckTouch() const {
  // Keys typed into a focused text field (the chat line) are text, not moves.
  if (!UIEvents::focused() && Input::GetKey(key)) return true;
  if (!rectTrans) return false;
  for (const Touch& t : Input::touches()) {
    if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) continue;
    if (rectTrans->Contains(t.position)) return true;
  }
  return false;
}

void CUIController::Update() {
  if (CheckTouch()) {
    b.Set(action);
  } else {
    b.Del(action);
  }
}
