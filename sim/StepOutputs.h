#pragma once
// What the core raised for the world outside it, in the order it raised it: battle reports,
// sound requests, the red light and host actions (view creation, hit-point notices). The
// thread that steps the world fills it during the frame (the players' actions and the step);
// the host takes it after the step and hands it to the one dispatcher on the main thread
// (StepOutputDispatcher), so no output leaves the stepping thread except as queued work, and
// none needs putting back in order.
#include <functional>
#include <string>
#include <vector>

#include "bus/LobbyEnums.h"

struct StepOutput {
  enum class Kind { BattleReport, Sound, RedLight, Action };

  Kind kind = Kind::Action;
  // BattleReport.
  BATTLE_EVENT gEvent = BATTLE_EVENT::None;
  int playerIdx = 0;
  int timeIdx = 0;
  int eventIVal = 0;
  // Sound: the clip's name.
  std::string clipName;
  // Action: work for the main thread.
  std::function<void()> action;
};

class StepOutputs {
 public:
  void AddBattleReport(BATTLE_EVENT gEvent, int playerIdx, int timeIdx, int eventIVal);
  void AddSound(std::string clipName);
  void AddRedLight();
  void AddAction(std::function<void()> action);

  // Everything raised since the last take, oldest first; the list is empty afterwards.
  std::vector<StepOutput> Take();
  const std::vector<StepOutput>& items() const { return list; }
  bool empty() const { return list.empty(); }
  size_t size() const { return list.size(); }

 private:
  std::vector<StepOutput> list;
};
