#pragma once
// The show pose, held while E is set; a posing player survives the red light.
#include "players/PlayerStateBase.h"

class PlayerStateShow : public PlayerStateBase {
 public:
  void OnEnter() override;
  void Update(BitMask& mask) override;
};
