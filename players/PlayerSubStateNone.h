#pragma once
// Empty hands: D starts a catch.
#include "PlayerSubStateBase.h"

class PlayerSubStateNone : public PlayerSubStateBase {
 public:
  void Update(BitMask& t) override;
};
