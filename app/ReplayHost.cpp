/*
 * Turns what a replayed step raised into text lines: the dispatcher calls back into this object,
 * whose handlers append to events until TakeEvents collects them.
 */
#include "app/ReplayHost.h"

#include <fmt/format.h>

#include "sim/StepOutputDispatcher.h"
#include "sim/World.h"

ReplayHost::ReplayHost(int localPlayer_, bool ignoreRedLight_, bool noTimeLimit_)
    : localPlayer(localPlayer_), ignoreRedLight(ignoreRedLight_), noTimeLimit(noTimeLimit_) {}

void ReplayHost::SendBattleEvent(BATTLE_EVENT gEvent, int playerIdx, int timeIdx, int eventIVal) {
  switch (gEvent) {
    case BATTLE_EVENT::GetScore:
      events.push_back(fmt::format("GetScore {} {} {}", playerIdx, timeIdx, eventIVal));
      break;
    case BATTLE_EVENT::TimeOver: events.push_back(fmt::format("TimeOver {} {}", playerIdx, timeIdx)); break;
    // Events without a name here begin with their enum number and keep all three values.
    default:
      events.push_back(fmt::format("{} {} {} {}", static_cast<int>(gEvent), playerIdx, timeIdx, eventIVal));
      break;
  }
}

void ReplayHost::Dispatch(World& world) { StepOutputDispatcher::Dispatch(world.outputs.Take(), *this); }

// The swap leaves events empty, so each line is handed out once.
std::vector<std::string> ReplayHost::TakeEvents() {
  std::vector<std::string> out;
  out.swap(events);
  return out;
}
