/*
 * Replays a step's gathered outputs to the host one by one, in list order.
 */
#include "sim/StepOutputDispatcher.h"

#include <utility>

#include "sim/IMatchHost.h"

// The list is taken by value, so each action can be moved out to the host; an empty action is
// dropped.
void StepOutputDispatcher::Dispatch(std::vector<StepOutput> outputs, IMatchHost& host) {
  for (StepOutput& o : outputs) {
    switch (o.kind) {
      case StepOutput::Kind::BattleReport: host.SendBattleEvent(o.gEvent, o.playerIdx, o.timeIdx, o.eventIVal); break;
      case StepOutput::Kind::Sound: host.PlaySound(o.clipName); break;
      case StepOutput::Kind::RedLight: host.OnRedLight(); break;
      case StepOutput::Kind::Action:
        if (o.action) host.RunAction(std::move(o.action));
        break;
    }
  }
}
