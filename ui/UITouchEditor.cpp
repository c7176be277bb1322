/*
 * Lets the player drag and resize the buttons of a copy of the control pad. OnAwake builds the
 * copy and fills the buttons map; Update follows one finger at a time through finger, dragged and
 * startRect; Fits snaps and checks each new rectangle before it is placed. Only Save writes to the
 * settings, so cancelling leaves them as they were.
 */
#include "ui/UITouchEditor.h"

#include "base/Log.h"
#include "engine/input/Input.h"
#include "engine/platform/Settings.h"
#include "engine/scene/FrameLoop.h"
#include "engine/scene/Resources.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "match/CUIController.h"
#include "match/TouchLayout.h"
#include "ui/CmdUI.h"  // the string table, as views reach it
#include "ui/ViewParts.h"

namespace {
bool Overlap(const Rect& a, const Rect& b) {
  // The comparisons are strict, so buttons that merely share an edge do not overlap.
  return a.x < b.xMax() && b.x < a.xMax() && a.y < b.yMax() && b.y < a.yMax();
}
}  // namespace

void UITouchEditor::OnAwake() {
  if (auto* t = ViewParts::Find<Text>(object(), "tile")) t->text = StringTable::Get("TouchEditTitle");
  if (Button* b = ViewParts::Find<Button>(object(), "btnSave")) {
    if (auto* t = b->object()->GetComponentInChildren<Text>()) t->text = StringTable::Get("BtnSave");
    b->onClick.AddListener([this] { Save(); });
  }
  if (Button* b = ViewParts::Find<Button>(object(), "btnCancel")) {
    if (auto* t = b->object()->GetComponentInChildren<Text>()) t->text = StringTable::Get("BtnCancel");
    b->onClick.AddListener([this] { Destroy(); });
  }
  // The pad itself, placed as a match places it; its buttons press nothing here.
  Object* area = object()->FindDeep("area");
  Object* pad = Resources::Instantiate("ui/ControlPad", area ? area : object());
  if (!pad) return;
  pad->SetName("editedPad");
  // Walks the whole pad with an explicit stack, since controls may lie at any depth.
  std::vector<Object*> stack{pad};
  while (!stack.empty()) {
    Object* o = stack.back();
    stack.pop_back();
    for (int i = 0; i < o->childCount(); ++i) stack.push_back(o->GetChild(i));
    auto* c = o->GetComponent<CUIController>();
    if (!c) continue;
    c->rectTrans = o->GetComponent<RectTransform>();
    c->ApplySettings();
    // Disabled, and its button made not interactable below, so that touches only edit.
    c->SetEnabled(false);
    if (auto* b = o->GetComponent<Button>()) b->interactable = false;
    o->SetName("edit" + o->name().substr(3));  // ctlJump -> editJump: scripts find the pad's own by name
    // Keyed by the new name, "editJump" and the like; Save relies on that four-letter prefix.
    buttons[o->name()] = c->rectTrans;
  }
}

Rect UITouchEditor::RectOf(const std::string& name) const {
  auto it = buttons.find(name);
  return it == buttons.end() ? Rect{} : it->second->ScreenRect();
}

bool UITouchEditor::Fits(const std::string& name, Rect& r) const {
  int w = FrameLoop::ScreenWidth(), h = FrameLoop::ScreenHeight();
  TouchLayout::Thousandths t = TouchLayout::FromScreen(r, w, h);
  // Rounds to the nearest ten thousandths, halves away from zero: 347 becomes 350, 344 becomes 340
  // and -7 becomes -10.
  auto snap = [](int v) { return (v >= 0 ? v + 5 : v - 5) / 10 * 10; };  // 1 % steps
  t = {snap(t.x), snap(t.y), snap(t.w), snap(t.h)};
  // The caller's rectangle is replaced by the snapped one, even when the answer is false.
  r = TouchLayout::ToScreen(t, w, h);
  // The button's own rectangle is left out, or a small move would collide with its old place.
  for (const auto& [other, rt] : buttons)
    if (other != name && Overlap(r, rt->ScreenRect())) return false;
  return true;
}

void UITouchEditor::Update() {
  const Touch* touch = nullptr;
  // With no finger held, looks for a touch that begins in this frame; otherwise follows only the
  // held finger, so a second one cannot disturb the drag.
  for (const Touch& t : Input::touches())
    if (finger < 0 ? t.phase == TouchPhase::Began : t.fingerId == finger) touch = &t;
  // Also ends a drag whose finger is no longer in the list.
  if (!touch) {
    finger = -1;
    return;
  }
  if (finger < 0) {
    for (const auto& [name, rt] : buttons) {
      Rect r = rt->ScreenRect();
      if (!r.Contains(touch->position)) continue;
      finger = touch->fingerId;
      dragged = name;
      grabbedAt = touch->position;
      startRect = r;
      // Screen y grows upward, so the lower right corner has large x and small y. A grab inside
      // that share of the width and height resizes; elsewhere it moves.
      resizing =
          touch->position.x >= r.xMax() - r.width * kCornerShare && touch->position.y <= r.y + r.height * kCornerShare;
      return;
    }
    return;
  }
  if (touch->phase == TouchPhase::Ended || touch->phase == TouchPhase::Canceled) {
    finger = -1;
    return;
  }
  Vector2 d{touch->position.x - grabbedAt.x, touch->position.y - grabbedAt.y};
  // Worked out from the rectangle at the grab, not from the last placed one, so the snapping does
  // not add up over the frames.
  Rect r = startRect;
  if (resizing) {
    // The lower right corner follows the finger; the upper left stays.
    r.width = startRect.width + d.x;
    // A finger 20 lower gives d.y = -20: the height grows by 20 and the bottom edge sinks by 20,
    // so the top stays.
    r.height = startRect.height - d.y;
    r.y = startRect.yMax() - r.height;
  } else {
    r.x += d.x;
    r.y += d.y;
  }
  // A rectangle that would overlap another button is not applied; the button waits at its last
  // fitting place.
  if (Fits(dragged, r)) TouchLayout::Place(*buttons[dragged], r);
}

void UITouchEditor::Save() {
  Settings& settings = Settings::instance();
  int w = FrameLoop::ScreenWidth(), h = FrameLoop::ScreenHeight();
  for (const auto& [name, rt] : buttons) {
    // Back to the pad's own name for the settings key: "editJump" gives "ctlJump".
    std::string ctl = "ctl" + name.substr(4);
    settings.SetString(TouchLayout::SettingKey(ctl),
                       TouchLayout::Format(TouchLayout::FromScreen(rt->ScreenRect(), w, h)));
  }
  if (!settings.Save()) Log::Err("touch buttons: {0}", "the settings file could not be written");
  Destroy();
}
