#pragma once
// The match host of the replay command: runs the actions the step queued right after the
// step, takes the debug flags and the local slot from the command line, and records the
// events of each step (red light, battle reports) in the order they happened.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "sim/IMatchHost.h"

class ReplayHost : public IMatchHost {
 public:
  ReplayHost(int localPlayer, bool ignoreRedLight, bool noTimeLimit);
  ~ReplayHost() override;
  ReplayHost(const ReplayHost&) = delete;
  ReplayHost& operator=(const ReplayHost&) = delete;

  void AddAction(std::function<void()> action) override;
  bool isIgnoreRedLight() const override { return ignoreRedLight; }
  bool isDebug() const override { return noTimeLimit; }
  int currPlayerId() const override { return localPlayer; }
  void SendBattleEvent(BATTLE_EVENT gEvent, int playerIdx, int timeIdx, int eventIVal) override;
  void OpenRedLightView() override {}
  void PlaySound(const std::string&) override {}

  // Runs the queued actions in order, as the game's host does after a frame.
  void RunActions();
  // The event lines ("RED_LIGHT", "GetScore 0 812 0", ...) since the last call.
  std::vector<std::string> TakeEvents();

 private:
  void OnRedLight();

  int localPlayer;
  bool ignoreRedLight;
  bool noTimeLimit;
  // Each action remembers how many events had happened when it was queued: RED_LIGHT is
  // only seen when its action runs after the step, and goes back to where it was raised.
  std::vector<std::pair<std::function<void()>, size_t>> actions;
  std::vector<std::string> events;
  size_t insertAt = 0;
  size_t inserted = 0;
  bool running = false;
};
