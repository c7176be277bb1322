#pragma once
// Firing while D is held, as often as the attack record allows.
#include "players/PlayerSubStateBase.h"

class PlayerSubStateAtk : public PlayerSubStateBase {
 public:
  void Update(BitMask& t) override;
  void Atk();
};
