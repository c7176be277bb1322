#pragma once
// A match host that records what the core hands it. The world's outputs reach it when a test
// collects them (Collect, or RunActions, which collects first), as the game's host gets them
// after a step; queued actions run on demand.
#include <functional>
#include <string>
#include <vector>

#include "sim/IMatchHost.h"
#include "sim/StepOutputDispatcher.h"
#include "sim/World.h"

struct BattleReport {
  BATTLE_EVENT gEvent;
  int playerIdx;
  int timeIdx;
  int eventIVal;
  bool operator==(const BattleReport&) const = default;
};

class RecordingHost : public IMatchHost {
 public:
  bool isIgnoreRedLight() const override { return ignoreRedLight; }
  bool isDebug() const override { return debug; }
  int currPlayerId() const override { return playerId; }
  void OpenRedLightView() override { ++redLightViewsOpened; }
  void SendBattleEvent(BATTLE_EVENT gEvent, int playerIdx, int timeIdx, int eventIVal) override {
    reports.push_back({gEvent, playerIdx, timeIdx, eventIVal});
  }
  void PlaySound(const std::string& clipName) override { sounds.push_back(clipName); }
  void OnRedLight() override { redLightSteps.push_back(world != nullptr ? world->updateIdx : -1); }
  void RunAction(std::function<void()> action) override { actions.push_back(std::move(action)); }

  // Takes what the attached world raised since the last call.
  void Collect() {
    if (world != nullptr) StepOutputDispatcher::Dispatch(world->outputs.Take(), *this);
  }
  // Runs the queued actions in order, as the host's per-frame update does.
  void RunActions() {
    Collect();
    std::vector<std::function<void()>> pending;
    pending.swap(actions);
    for (auto& a : pending) a();
  }

  // The world whose outputs Collect takes; set by whoever builds the world.
  World* world = nullptr;
  std::vector<std::function<void()>> actions;
  std::vector<BattleReport> reports;
  std::vector<std::string> sounds;
  int redLightViewsOpened = 0;
  // The step count at each red light, as the outputs were collected.
  std::vector<int> redLightSteps;
  bool ignoreRedLight = false;
  bool debug = false;
  int playerId = 0;
};
