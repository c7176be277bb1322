#include "ui/CUITouchTrigger.h"

#include "engine/input/Input.h"
#include "engine/scene/Object.h"
#include "engine/ui/RectTransform.h"

void CUITouchTrigger::Start() { rectTrans = object()->GetComponent<RectTransform>(); }

bool CUITouchTrigger::CheckTouch() const {
  if (!rectTrans) return false;
  for (const Touch& t : Input::touches())
    if (rectTrans->Contains(t.position)) return true;
  return rectTrans->Contains(Input::mousePosition());
}

void CUITouchTrigger::Update() {
  // The callback may move or destroy this area: copy it before the call.
  if (f && CheckTouch()) {
    auto callback = f;
    callback();
  }
}
