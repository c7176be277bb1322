#pragma once
// Nothing enters it; a player who is there goes on to idle at once.
#include "players/PlayerStateBase.h"

class PlayerStateDie : public PlayerStateBase {
 public:
  void Update(BitMask& mask) override;
};
