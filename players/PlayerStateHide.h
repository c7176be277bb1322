#pragma once
// Out of play and invisible while H is set; a cleared H brings the player in.
#include "players/PlayerStateBase.h"

class PlayerStateHide : public PlayerStateBase {
 public:
  void Update(BitMask& mask) override;
};
