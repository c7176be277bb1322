/*
 * Collects what a replayed world reports as text lines, and holds its deferred actions until
 * RunActions. Each action remembers how many events existed when it was queued, so a RED_LIGHT it
 * raises is placed there, not at the end. RunActions must therefore come before TakeEvents, which
 * empties the list those positions refer to.
 */
#include "app/ReplayHost.h"

#include <fmt/format.h>

#include "bus/BusEvents.h"
#include "bus/JMsg.h"

ReplayHost::ReplayHost(int localPlayer_, bool ignoreRedLight_, bool noTimeLimit_)
    : localPlayer(localPlayer_), ignoreRedLight(ignoreRedLight_), noTimeLimit(noTimeLimit_) {
  JMsg::instance().ListenMsg(GameEvent::RED_LIGHT, this, &ReplayHost::OnRedLight);
}

ReplayHost::~ReplayHost() { JMsg::instance().RemoveMsg(GameEvent::RED_LIGHT, this, &ReplayHost::OnRedLight); }

void ReplayHost::AddAction(std::function<void()> action) { actions.emplace_back(std::move(action), events.size()); }

void ReplayHost::SendBattleEvent(BATTLE_EVENT gEvent, int playerIdx, int timeIdx, int eventIVal) {
  switch (gEvent) {
    case BATTLE_EVENT::GetScore:
      events.push_back(fmt::format("GetScore {} {} {}", playerIdx, timeIdx, eventIVal));
      break;
    case BATTLE_EVENT::TimeOver:
      events.push_back(fmt::format("TimeOver {} {}", playerIdx, timeIdx));
      break;
    default:
      events.push_back(fmt::format("{} {} {} {}", static_cast<int>(gEvent), playerIdx, timeIdx, eventIVal));
      break;
  }
}

void ReplayHost::RunActions() {
  // An action that queues another one sees it run in the same drain, as in the game.
  running = true;
  inserted = 0;
  for (size_t i = 0; i < actions.size(); ++i) {
    // Moved out first, because the action may queue another and reallocate the vector.
    auto action = std::move(actions[i].first);
    insertAt = actions[i].second;
    action();
  }
  actions.clear();
  running = false;
}

void ReplayHost::OnRedLight() {
  // Later RED_LIGHTs of one drain land after the earlier ones raised at the same point.
  size_t at = running ? insertAt + inserted : events.size();
  // An action queued mid-drain recorded a size that already counts inserted lines: 2 + 1 = 3 in a
  // list of 2 becomes 2.
  if (at > events.size()) at = events.size();
  events.insert(events.begin() + static_cast<std::ptrdiff_t>(at), "RED_LIGHT");
  if (running) ++inserted;
}

std::vector<std::string> ReplayHost::TakeEvents() {
  std::vector<std::string> out;
  out.swap(events);
  return out;
}
