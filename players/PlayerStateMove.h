#pragma once
// Running: accelerates towards the held side; never brakes.
#include "players/PlayerStateBase.h"

class PlayerStateMove : public PlayerStateBase {
 public:
  void Update(BitMask& mask) override;
};
