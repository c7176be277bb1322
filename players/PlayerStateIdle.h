#pragma once
// Standing: brakes, and starts running, jumping or posing.
#include "players/PlayerStateBase.h"

class PlayerStateIdle : public PlayerStateBase {
 public:
  void Update(BitMask& mask) override;
};
