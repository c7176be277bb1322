/*
 * Keeps on-screen buttons in a shared list, places them from the settings and tests live touches
 * against their rectangles. Awake adds a button, and OnDestroy or the destructor removes it. Start
 * must run before CheckTouch can report a finger, as it finds the rectangle. Update reapplies the
 * settings when the screen size differs from the one last placed for.
 */
#include "match/CUIController.h"

#include <algorithm>
#include <cstdlib>

#include "engine/input/Input.h"
#include "engine/platform/Settings.h"
#include "engine/scene/FrameLoop.h"
#include "engine/scene/Object.h"
#include "engine/scene/TemplateFields.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "match/TouchLayout.h"

BitMask CUIController::b;

namespace {
std::vector<CUIController*>& Registry() {
  static std::vector<CUIController*> all;
  return all;
}
}  // namespace

const std::vector<CUIController*>& CUIController::All() { return Registry(); }

CUIController::~CUIController() { std::erase(Registry(), this); }

void CUIController::Load(const TemplateFields& f) {
  // The result is cast straight to the enum, so the order of names must match BitMask::Action.
  action = static_cast<BitMask::Action>(f.Enum("action", {"A", "B", "C", "D", "E", "F", "G", "H"}, 0));
}

void CUIController::Awake() {
  // Waking twice must not list a button twice.
  if (std::find(Registry().begin(), Registry().end(), this) == Registry().end()) Registry().push_back(this);
}

void CUIController::OnDestroy() { std::erase(Registry(), this); }

void CUIController::Start() {
  rectTrans = object()->GetComponent<RectTransform>();
  // Read before the settings are applied, so the template's alpha stands when the setting is empty
  // or invalid.
  if (auto* image = object()->GetComponent<Image>()) opacity = image->color.a;
  ApplySettings();
}

void CUIController::ApplySettings() {
  // Recorded even when no placement is set, or Update would reapply the settings every frame.
  placedWidth = FrameLoop::ScreenWidth();
  placedHeight = FrameLoop::ScreenHeight();
  const Settings& settings = Settings::instance();
  if (rectTrans) {
    if (auto t = TouchLayout::Parse(settings.GetString(TouchLayout::SettingKey(object()->name()))))
      TouchLayout::Place(*rectTrans, TouchLayout::ToScreen(*t, placedWidth, placedHeight));
  }
  std::string opacity = settings.GetString("input.touch.opacity");
  if (!opacity.empty()) {
    char* end = nullptr;
    long v = std::strtol(opacity.c_str(), &end, 10);
    // The whole string must be a number: "80" gives 0.8, while "80%" stops at the percent sign and
    // "101" is out of range, so both leave the opacity as it was.
    if (end && *end == '\0' && v >= 0 && v <= 100)
      if (auto* image = object()->GetComponent<Image>())
        image->color.a = this->opacity = static_cast<float>(v) / 100.0f;
  }
}

void CUIController::Update() {
  // A resized window (a turned phone) gets the placement again, in its new thousandths.
  if (FrameLoop::ScreenWidth() != placedWidth || FrameLoop::ScreenHeight() != placedHeight) ApplySettings();
}

bool CUIController::CheckTouch() const {
  if (!rectTrans || !isActiveAndEnabled() || !object()->activeInHierarchy()) return false;
  const auto& touches = Input::touches();
  if (touches.empty()) return false;
  Rect r = rectTrans->ScreenRect();  // once, not once per finger: it walks the parents
  for (const Touch& t : touches) {
    // A lifted finger can still be listed with its last position, but no longer holds the button.
    if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) continue;
    if (r.Contains(t.position)) return true;
  }
  return false;
}
