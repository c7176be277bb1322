#pragma once
// The null rule: no clock, no red light, and scoring changes nothing.
#include "players/IGameRule.h"

class GameRuleTest : public IGameRule {
 public:
  IGameRule* SetWorld(World* w) override {
    world = w;
    return this;
  }
  int GetFrameCount() override { return 0; }
  void Upt() override {}
  void SendEvent(PlayerBox*, BATTLE_EVENT, int) override {}

  World* world = nullptr;
};
