/*
 * Turns finger phases into pointer callbacks on components and holds the one focused input field.
 * At touch-down, Process stores the component HitTest gives for that finger, and the lift is
 * judged against that record. The record and the focus are handles in one shared state, checked
 * for null before use, because elements can go away between frames or during a callback.
 */
#include "engine/ui/UIEvents.h"

#include <map>

#include "base/GuardedCall.h"
#include "base/Log.h"
#include "engine/input/Input.h"
#include "engine/scene/Backend.h"
#include "engine/scene/Component.h"
#include "engine/scene/Engine.h"
#include "engine/scene/FrameLoop.h"
#include "engine/scene/Handle.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/GUI.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"

namespace {
struct State {
  std::map<int, Handle<Component>> pressed;  // finger -> element
  Handle<InputField> focus;
};

State& S() {
  static State state;
  return state;
}

// Reverse draw order: later children first, then the object itself.
Component* HitBelow(Object* o, Vector2 p, bool underCanvas) {
  // An inactive or destroyed object hides its whole subtree from touches.
  if (!o->activeInHierarchy() || o->isDestroyed()) return nullptr;
  underCanvas = underCanvas || o->GetComponent<Canvas>() != nullptr;
  for (int i = o->childCount() - 1; i >= 0; --i)
    if (Component* c = HitBelow(o->GetChild(i), p, underCanvas)) return c;
  // Children were tried first, whether or not they lie inside this object's own rectangle.
  if (!underCanvas) return nullptr;
  auto* rt = o->GetComponent<RectTransform>();
  if (!rt) return nullptr;
  for (auto& c : o->components())
    if (c->TakesTouches() && c->isActiveAndEnabled() && rt->Contains(p)) return c.get();
  return nullptr;
}

template <class Fn>
void Safe(Component* c, Fn&& fn) {
  GuardedCall("touch", c->object()->name(), fn);
}
}  // namespace

Component* UIEvents::HitTest(Vector2 p) {
  Engine* engine = Engine::Current();
  if (!engine) return nullptr;
  std::vector<Object*> roots = engine->RootsInDrawOrder();
  for (auto it = roots.rbegin(); it != roots.rend(); ++it)
    if (Component* c = HitBelow(*it, p, false)) return c;
  return nullptr;
}

void UIEvents::Process() {
  State& s = S();
  for (const Touch& t : Input::touches()) {
    if (t.phase == TouchPhase::Began) {
      // A touch on an immediate-mode button drawn over the views is that button's alone.
      Component* hit = GUI::CoversPoint(t.position) ? nullptr : HitTest(t.position);
      InputField* focus = s.focus.get();
      // The old field closes before the new element hears its press, so a newly pressed field can
      // take the focus afterwards.
      if (focus && hit != focus) Safe(focus, [focus] { focus->DeactivateInputField(); });
      // A miss is stored too, replacing any stale entry for this finger id.
      s.pressed[t.fingerId] = Handle<Component>(hit);
      if (hit) Safe(hit, [hit] { hit->OnPointerDown(); });
    } else if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) {
      auto it = s.pressed.find(t.fingerId);
      if (it == s.pressed.end()) continue;
      Handle<Component> handle = it->second;
      // The handle was copied first, because erasing invalidates the iterator.
      s.pressed.erase(it);
      Component* pressed = handle.get();
      if (!pressed) continue;
      Safe(pressed, [pressed] { pressed->OnPointerUp(); });
      // OnPointerUp may have destroyed the element, so the handle is tested again. A canceled
      // touch gets the release but no click.
      if (t.phase == TouchPhase::Ended && handle && HitTest(t.position) == pressed)
        Safe(pressed, [pressed] { pressed->OnPointerClick(); });
    }
  }
}

InputField* UIEvents::focused() { return S().focus.get(); }

void UIEvents::SetFocus(InputField* field) {
  State& s = S();
  bool had = s.focus.get() != nullptr;
  s.focus = Handle<InputField>(field);
  Backend* backend = FrameLoop::backend();
  // The backend hears only changes between no field and some field: moving from one field straight
  // to another leaves text input on.
  if (backend && had != (field != nullptr)) backend->SetTextInput(field != nullptr);
}

void UIEvents::Reset() {
  S().pressed.clear();
  S().focus = Handle<InputField>();
}
