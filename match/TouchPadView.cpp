#include "match/TouchPadView.h"

#include <algorithm>

#include "engine/input/Input.h"
#include "engine/platform/Settings.h"
#include "engine/scene/FrameLoop.h"
#include "engine/scene/Object.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "match/CUIController.h"
#include "match/TouchLayout.h"

namespace {
// The pad shown now (one per scene), for the camera.
TouchPadView* shownPad = nullptr;
}  // namespace

TouchPadView::Mode TouchPadView::ModeNamed(std::string_view name) {
  if (name == "on") return Mode::on;
  if (name == "off") return Mode::off;
  return Mode::autoShow;
}

float TouchPadView::CoveredHeight() {
  if (!shownPad || !shownPad->shown) return 0.0f;
  float top = 0.0f;
  for (const Button& b : shownPad->buttons) {
    Object* o = b.obj.get();
    auto* rect = o ? o->GetComponent<RectTransform>() : nullptr;
    if (!rect || !b.controller->enabled()) continue;
    // Where the button is now (the settings may have placed it), from the screen's bottom;
    // one placed in the upper half covers no play the camera could move clear of.
    Rect r = rect->ScreenRect();
    if (r.y > FrameLoop::ScreenHeight() * 0.5f) continue;
    top = std::max(top, r.yMax() / Canvas::ScaleFactor());
  }
  return top;
}

void TouchPadView::Start() {
  for (int i = 0; i < object()->childCount(); ++i) {
    Object* child = object()->GetChild(i);
    auto* controller = child->GetComponent<CUIController>();
    auto* rect = child->GetComponent<RectTransform>();
    if (!controller || !rect) continue;
    Button b;
    b.obj = child;
    b.controller = controller;
    b.image = child->GetComponent<Image>();
    b.color = b.image ? b.image->color : Color::white();
    b.label = child->GetComponentInChildren<Text>(true);
    if (b.label) b.labelColor = b.label->color;
    b.position = child->localPosition;
    b.localScale = child->localScale;
    Vector2 at = rect->anchoredPosition();
    b.top = at.y + rect->size().y * (1.0f - rect->pivot.y);
    buttons.push_back(b);
  }
  shownPad = this;
}

void TouchPadView::OnDestroy() {
  if (shownPad == this) shownPad = nullptr;
}

void TouchPadView::Update() {
  // The last input decides: a finger that comes down is a touch; a move with no finger down
  // came from a key or a pad.
  bool fingerDown = false;
  for (const Touch& t : Input::touches()) {
    if (t.phase == TouchPhase::Began) lastInputTouch = true;
    if (t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled) fingerDown = true;
  }
  if (!fingerDown && CUIController::b.b != 0) lastInputTouch = false;
  switch (mode) {
    case Mode::on: shown = true; break;
    case Mode::off: shown = false; break;
    default: shown = lastInputTouch; break;
  }
  // A copy of the pad whose buttons press nothing (the touch-button editor's) is left alone.
  bool live = false;
  for (const Button& b : buttons) live |= b.controller->enabled();
  if (!live) {
    if (shownPad == this) shownPad = nullptr;
    return;
  }
  if (shown) shownPad = this;
  Layout();
}

void TouchPadView::Layout() {
  // The canvas keeps 1080 units on the short side of a landscape screen; on a portrait or
  // narrow one it has more, and the buttons grow with them.
  Rect canvas = Canvas::CanvasRect();
  float shortSide = std::min(canvas.width, canvas.height);
  scale = std::max(1.0f, shortSide / Canvas::kReferenceHeight);
  const Settings& settings = Settings::instance();
  for (Button& b : buttons) {
    Object* o = b.obj.get();
    if (!o || !b.controller->enabled()) continue;
    // A button the player placed (the touch-button editor) stays where it was put.
    if (!TouchLayout::Parse(settings.GetString(TouchLayout::SettingKey(o->name())))) {
      o->localPosition = {b.position.x * scale, b.position.y * scale, b.position.z};
      o->localScale = {b.localScale.x * scale, b.localScale.y * scale, b.localScale.z};
    }
    if (b.label) {
      Color c = b.labelColor;
      if (!shown) c.a = 0.0f;
      b.label->color = c;
    }
    if (!b.image) continue;
    const uint8_t bit = static_cast<uint8_t>(1u << static_cast<unsigned>(b.controller->action));
    bool pressed = (CUIController::b.b & bit) != 0;
    float alpha = !shown ? 0.0f : (pressed ? std::max(kPressedAlpha, b.controller->opacity) : b.controller->opacity);
    // The template's colour, lit while pressed.
    Color c = b.color;
    if (pressed && shown) c = {1.0f, 0.9f, 0.5f, 1.0f};
    c.a = alpha;
    b.image->color = c;
  }
}
