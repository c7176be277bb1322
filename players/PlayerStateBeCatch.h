#pragma once
// Carried by another player: follows the carrier's hold point until released.
#include "players/PlayerStateBase.h"
#include "sim/Vector2.h"

class PlayerStateBeCatch : public PlayerStateBase {
 public:
  void OnEnter() override;
  void Update(BitMask& mask) override;
  void OnExit() override;

  bool isLeft = false;
  Vector2 speed;
};
