#include "view/JTimeUpt.h"

#include <string>

#include "engine/scene/Object.h"
#include "engine/ui/Text.h"
#include "sim/ITimer.h"
#include "view/IMatchView.h"

void JTimeUpt::Awake() {
  if (!text) text = object()->GetComponentInChildren<Text>(true);
}

void JTimeUpt::Update() {
  if (!timer || !text) return;
  // The timer is a box of the world: not read while a catch-up run steps it.
  if (IMatchView* match = IMatchView::Current(); match && match->IsSync()) return;
  int t = timer->GetTime();
  text->text = t <= 0 ? std::string() : std::to_string(t);
}
