#pragma once
// Flying after being thrown: 30 frames out of control, then idle at the first landing.
#include <cstdint>

#include "players/PlayerStateBase.h"

class PlayerStateThrow : public PlayerStateBase {
 public:
  void OnEnter() override;
  void Update(BitMask& mask) override;
  void OnExit() override;

  int32_t ignoreFrameCount = 2;
};
