#pragma once
// Holding D: on entry, throws the first player found close in front.
#include "players/PlayerSubStateBase.h"

class PlayerSubStateCatch : public PlayerSubStateBase {
 public:
  void OnEnter() override;
  void Update(BitMask& t) override;
  void OnExit() override;

  PlayerBox* catchPlayer = nullptr;
};
