/*
 * Gathers outputs of different kinds in one list, which is what keeps their order across kinds.
 * Each Add function fills only the fields its kind uses and leaves the rest at their defaults.
 */
#include "sim/StepOutputs.h"

#include <utility>

void StepOutputs::AddBattleReport(BATTLE_EVENT gEvent, int playerIdx, int timeIdx, int eventIVal) {
  StepOutput o;
  o.kind = StepOutput::Kind::BattleReport;
  o.gEvent = gEvent;
  o.playerIdx = playerIdx;
  o.timeIdx = timeIdx;
  o.eventIVal = eventIVal;
  list.push_back(std::move(o));
}

void StepOutputs::AddSound(std::string clipName) {
  StepOutput o;
  o.kind = StepOutput::Kind::Sound;
  o.clipName = std::move(clipName);
  list.push_back(std::move(o));
}

void StepOutputs::AddRedLight() {
  StepOutput o;
  o.kind = StepOutput::Kind::RedLight;
  list.push_back(std::move(o));
}

void StepOutputs::AddAction(std::function<void()> action) {
  StepOutput o;
  o.kind = StepOutput::Kind::Action;
  o.action = std::move(action);
  list.push_back(std::move(o));
}

std::vector<StepOutput> StepOutputs::Take() {
  std::vector<StepOutput> out;
  // The swap empties the member, so outputs added afterwards wait for the next Take.
  out.swap(list);
  return out;
}
