#pragma once
// In the air after a jump: steers, and lands into idle.
#include "players/PlayerStateBase.h"

class PlayerStateJump : public PlayerStateBase {
 public:
  void OnEnter() override;
  void Update(BitMask& mask) override;
};
