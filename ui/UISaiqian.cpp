/*
 * Load reads the jump positions, Start draws the number of dodges, and each touch of the decline
 * button uses up one of both. Once either has run out, a click on that button closes the view.
 */
#include "ui/UISaiqian.h"

#include <algorithm>

#include "base/Log.h"
#include "engine/platform/Browser.h"
#include "engine/platform/Random.h"
#include "engine/scene/TemplateFields.h"
#include "engine/ui/Button.h"
#include "ui/CUITouchTrigger.h"
#include "session/ConfigSettings.h"
#include "ui/ViewParts.h"

void UISaiqian::Load(const TemplateFields& fields) {
  // Cleared first, so a template without a valid list leaves no positions and the button never
  // dodges.
  posList.clear();
  const auto& raw = fields.raw();
  if (!raw.contains("posList") || !raw["posList"].is_array()) return;
  for (const auto& p : raw["posList"]) {
    if (!p.is_array() || p.size() < 2 || !p[0].is_number() || !p[1].is_number()) {
      Log::Err("UISaiqian: {0}", "a posList entry is not [x, y, z]; it is skipped");
      continue;
    }
    // The third number is optional: [10, 20] gives z = 0.
    Vector3 v{p[0].get<float>(), p[1].get<float>(), p.size() > 2 && p[2].is_number() ? p[2].get<float>() : 0.0f};
    posList.push_back(v);
  }
}

void UISaiqian::OnAwake() {
  btnNo = object()->FindDeep("btnNo");
  if (Button* b = ViewParts::Find<Button>(object(), "btnYes")) b->onClick.AddListener([this] { Saiqian(); });
  if (Button* b = ViewParts::Find<Button>(object(), "btnNo")) b->onClick.AddListener([this] { Decline(); });
}

void UISaiqian::Start() {
  SetDepth(kDepth);
  // 3, 4 or 5, alike.
  count = 3 + std::min(2, static_cast<int>(Random::value() * 3.0f));
  if (CUITouchTrigger* trigger = ViewParts::Find<CUITouchTrigger>(object(), "btnNo")) trigger->Set([this] { Dodge(); });
}

void UISaiqian::Dodge() {
  if (!DodgesLeft() || !btnNo) return;
  --count;
  const size_t n = posList.size();
  // DodgesLeft has made sure that n is at least 1, so n - 1 cannot wrap. The min keeps the index
  // in range should the random value reach 1.
  const size_t i = std::min(n - 1, static_cast<size_t>(Random::value() * static_cast<float>(n)));
  btnNo->localPosition = posList[i];
  // Each position is used once, so a list shorter than count ends the dodging early.
  posList.erase(posList.begin() + static_cast<std::ptrdiff_t>(i));
}

void UISaiqian::Decline() {
  // A click can land in the frame the finger first covers the button, before its dodge.
  if (DodgesLeft()) return;
  Close();
}

void UISaiqian::Saiqian() {
  if (Browser* browser = Browser::Shared()) {
    browser->OpenURL(ConfigSettings::PAY);
  } else {
    Log::Err("donation: {0}", "no browser");
  }
  Close();
}
