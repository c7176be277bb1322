#pragma once
// The match host of the replay command: takes the debug flags and the local slot from the
// command line and records the events of each step (red light, battle reports) as the step's
// outputs are dispatched, which is the order the step raised them in. Actions run at once.
#include <functional>
#include <string>
#include <vector>

#include "sim/IMatchHost.h"

class World;

class ReplayHost : public IMatchHost {
 public:
  ReplayHost(int localPlayer, bool ignoreRedLight, bool noTimeLimit);

  bool isIgnoreRedLight() const override { return ignoreRedLight; }
  bool isDebug() const override { return noTimeLimit; }
  int currPlayerId() const override { return localPlayer; }
  void OpenRedLightView() override {}
  void SendBattleEvent(BATTLE_EVENT gEvent, int playerIdx, int timeIdx, int eventIVal) override;
  void PlaySound(const std::string&) override {}
  void OnRedLight() override { events.push_back("RED_LIGHT"); }
  void RunAction(std::function<void()> action) override { action(); }

  // Dispatches what the world raised since the last call, as the game's host does after a
  // frame.
  void Dispatch(World& world);
  // The event lines ("RED_LIGHT", "GetScore 0 812 0", ...) since the last call.
  std::vector<std::string> TakeEvents();

 private:
  int localPlayer;
  bool ignoreRedLight;
  bool noTimeLimit;
  std::vector<std::string> events;
};
