#pragma once
// Base of the main states of a player.
#include "players/BitMask.h"
#include "players/IState.h"

class PlayerBox;

class PlayerStateBase : public IState<BitMask> {
 public:
  virtual void Init(PlayerBox* p) { player = p; }
  void OnEnter() override {}
  void Update(BitMask& mask) override {}
  void OnExit() override {}

 protected:
  PlayerBox* player = nullptr;
};
