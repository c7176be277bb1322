#include "ui/FormKeys.h"

#include <algorithm>

#include "engine/input/Input.h"
#include "engine/input/KeyCode.h"
#include "engine/scene/Time.h"
#include "engine/ui/InputField.h"
#include "engine/ui/UIEvents.h"
#include "ui/UIWaiting.h"

namespace {

std::vector<FormKeys*>& Forms() {
  static std::vector<FormKeys*> forms;
  return forms;
}

long nextOrder = 0;
// One key press moves one form: the frame in which a form acted (a box closed by Enter must
// not hand the same Enter to the form under it).
int handledFrame = -1;

bool ShiftHeld() { return Input::GetKey(KeyCode::LeftShift) || Input::GetKey(KeyCode::RightShift); }

}  // namespace

FormKeys* FormKeys::Top() {
  FormKeys* top = nullptr;
  bool covered = !UIWaiting::dataList.empty();
  for (FormKeys* f : Forms()) {
    if (!f->isActiveAndEnabled()) continue;
    // A wait covers the views, not the dialogs that step in front of it.
    if (covered && !f->isDialog) continue;
    if (!top || f->isDialog > top->isDialog || (f->isDialog == top->isDialog && f->order > top->order)) top = f;
  }
  return top;
}

bool FormKeys::HandledThisFrame() { return handledFrame == Time::frameCount(); }

void FormKeys::OnEnable() {
  order = ++nextOrder;
  // A form opened by a key press does not hear that same press.
  enabledFrame = Time::frameCount();
  if (std::find(Forms().begin(), Forms().end(), this) == Forms().end()) Forms().push_back(this);
}

void FormKeys::OnDisable() { std::erase(Forms(), this); }

void FormKeys::MoveFocus(bool back) {
  std::vector<InputField*> usable;
  for (InputField* f : fields)
    if (f && f->isActiveAndEnabled()) usable.push_back(f);
  if (usable.empty()) return;
  auto at = std::find(usable.begin(), usable.end(), UIEvents::focused());
  size_t n = usable.size();
  size_t next;
  if (at == usable.end()) {
    next = back ? n - 1 : 0;
  } else {
    size_t i = static_cast<size_t>(at - usable.begin());
    next = back ? (i + n - 1) % n : (i + 1) % n;
  }
  usable[next]->ActivateInputField();
}

void FormKeys::Update() {
  const int frame = Time::frameCount();
  if (frame == enabledFrame || frame == handledFrame || Top() != this) return;
  if (Input::GetKeyDown(KeyCode::Tab)) {
    handledFrame = frame;
    MoveFocus(ShiftHeld());
  }
  if ((Input::GetKeyDown(KeyCode::Return) || Input::GetKeyDown(KeyCode::KeypadEnter)) && onEnter) {
    handledFrame = frame;
    onEnter();
    return;  // the action may have closed the form
  }
  if (Input::GetKeyDown(KeyCode::Escape) && onEscape) {
    handledFrame = frame;
    onEscape();
  }
}
