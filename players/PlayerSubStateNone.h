#pragma once
// Empty hands: D starts a catch.
#include "players/PlayerSubStateBase.h"

class PlayerSubStateNone : public PlayerSubStateBase {
 public:
  void Update(BitMask& t) override;
};
