#pragma once
// A match host that records what the core asks of it and runs queued actions on demand.
#include <functional>
#include <string>
#include <vector>

#include "sim/IMatchHost.h"

struct BattleReport {
  BATTLE_EVENT gEvent;
  int playerIdx;
  int timeIdx;
  int eventIVal;
  bool operator==(const BattleReport&) const = default;
};

class RecordingHost : public IMatchHost {
 public:
  void AddAction(std::function<void()> action) override { actions.push_back(std::move(action)); }
  bool isIgnoreRedLight() const override { return ignoreRedLight; }
  bool isDebug() const override { return debug; }
  int currPlayerId() const override { return playerId; }
  void SendBattleEvent(BATTLE_EVENT gEvent, int playerIdx, int timeIdx, int eventIVal) override {
    reports.push_back({gEvent, playerIdx, timeIdx, eventIVal});
  }
  void OpenRedLightView() override { ++redLightViewsOpened; }
  void PlaySound(const std::string& clipName) override { sounds.push_back(clipName); }

  // Runs the queued actions in order, as the host's per-frame update does.
  void RunActions() {
    std::vector<std::function<void()>> pending;
    pending.swap(actions);
    for (auto& a : pending) a();
  }

  std::vector<std::function<void()>> actions;
  std::vector<BattleReport> reports;
  std::vector<std::string> sounds;
  int redLightViewsOpened = 0;
  bool ignoreRedLight = false;
  bool debug = false;
  int playerId = 0;
};
