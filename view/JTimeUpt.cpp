#include "view/JTimeUpt.h"

#include <string>

#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/Object.h"
#include "engine/ui/Text.h"
#include "match/GameMono.h"
#include "sim/ITimer.h"

void JTimeUpt::Awake() {
  if (!text) text = object()->GetComponentInChildren<Text>(true);
}

void JTimeUpt::Update() {
  if (!timer || !text) return;
  // The timer is a box of the world: not read while a catch-up run steps it.
  if (GameMono* host = GameMono::instance(); host && host->IsSync()) return;
  int t = timer->GetTime();
  text->text = t <= 0 ? std::string() : std::to_string(t);
}

BP_REGISTER_COMPONENT(JTimeUpt);
