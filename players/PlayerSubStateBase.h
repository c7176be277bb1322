#pragma once
// Base of the states of a player's hands.
#include "players/BitMask.h"
#include "players/IState.h"

class PlayerBox;

class PlayerSubStateBase : public IState<BitMask> {
 public:
  void Init(PlayerBox* p) { player = p; }
  void OnEnter() override {}
  void Update(BitMask& t) override {}
  void OnExit() override {}

 protected:
  PlayerBox* player = nullptr;
};
