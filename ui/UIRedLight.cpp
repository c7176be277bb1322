/*
 * Runs two effects from one Update. The flash is a countdown that the RED_LIGHT event restarts and
 * that sets the image's opacity. The warning keeps no countdown here: each frame it hands the
 * rule's frame numbers to RedLightWarning and paints the look that comes back.
 */
#include "ui/UIRedLight.h"

#include "bus/JMsg.h"
#include "engine/scene/Object.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "match/GameMono.h"
#include "players/GameRuleStop.h"
#include "sim/World.h"
#include "view/ViewSound.h"

namespace {
const Color kAmberDim{0.55f, 0.35f, 0.0f, 1.0f};
const Color kAmber{1.0f, 0.72f, 0.0f, 1.0f};
const Color kRed{0.95f, 0.1f, 0.1f, 1.0f};

// Linear blend of all four channels: t = 0 gives a, t = 1 gives b.
Color Mix(Color a, Color b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
}  // namespace

void UIRedLight::OnAwake() {
  // The flash is the view's own image; the warning's images are below it.
  image = object()->GetComponent<Image>();
  if (!image) image = object()->GetComponentInChildren<Image>(true);
  warn = object()->FindDeep("redLightWarn");
  if (warn) {
    if (Object* o = warn->FindDeep("lamp")) lamp = o->GetComponent<Image>();
    if (Object* o = warn->FindDeep("fill")) fill = o->GetComponent<Image>();
    if (Object* o = warn->FindDeep("count")) count = o->GetComponent<Text>();
    warn->SetActive(false);
  }
}

void UIRedLight::Start() {
  JMsg::instance().ListenMsg(GameEvent::RED_LIGHT, this, &UIRedLight::Show);
  // Remembered because the view can be destroyed before Start has run, when there is no listener
  // to remove.
  listening = true;
}

void UIRedLight::OnDestroy() {
  if (listening) JMsg::instance().RemoveMsg(GameEvent::RED_LIGHT, this, &UIRedLight::Show);
  UIBase::OnDestroy();
}

void UIRedLight::Show() { time = timeMax; }

void UIRedLight::Update() {
  UpdateWarning();
  if (time < 0) return;
  // A triangle: with timeMax 10, time 10 gives v = 0, time 5 gives 5 and time 0 gives 0, so alpha
  // rises from 0 to 1 and falls back. At -1 the flash rests.
  int v = time > timeMax / 2 ? timeMax - time : time;
  alpha = static_cast<float>(v) / static_cast<float>(timeMax) * 2.0f;
  if (image) image->color.a = alpha * 0.3f;
  --time;
}

void UIRedLight::UpdateWarning() {
  if (!warn) return;
  GameMono* host = GameMono::instance();
  // The rule is read between steps only: not while a catch-up run steps the world.
  if (!host || !host->w || host->IsSync()) {
    // The look is cleared too, so that no old state or second stays readable while the warning is
    // hidden.
    look = {};
    if (warn->activeSelf()) warn->SetActive(false);
    return;
  }
  const auto* rule = dynamic_cast<const GameRuleStop*>(host->w->rule.get());
  if (!rule) return;
  // In a debug match the clock runs on below 0 and the red lights with it.
  bool active = !rule->isOver && (rule->NextRedFrame() >= 0 || host->isDebug());
  look = warning.Upt(rule->frameCount, rule->NextRedFrame(), active, RedLightWarning::warnSeconds);
  if (look.strikeNow) ViewSound::Play("redLightStrike");
  bool on = look.state != RedLightWarning::State::off;
  // Switched only on a change. This comes before the early return, so that the off state also
  // hides the warning.
  if (warn->activeSelf() != on) warn->SetActive(on);
  if (!on) return;
  if (look.state == RedLightWarning::State::red) {
    if (lamp) lamp->color = kRed;
    if (fill) fill->color = kRed;
    if (count) count->text = "!";
  } else {
    if (look.newSecond) ViewSound::Play("redLightTick");
    if (lamp) lamp->color = Mix(kAmberDim, kAmber, look.progress);
    if (fill) fill->color = Mix(kAmber, kRed, look.progress);
    if (count) count->text = std::to_string(look.secondsLeft);
  }
  if (fill) {
    if (auto* rt = fill->object()->GetComponent<RectTransform>()) {
      // The bar is full in the red state, whatever the progress; before it, a progress of 0.25
      // makes it 50 wide. The height is kept.
      float p = look.state == RedLightWarning::State::red ? 1.0f : look.progress;
      rt->SetSize({kFillWidth * p, rt->size().y});
    }
  }
}
