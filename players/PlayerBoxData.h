#pragma once
// A player's hit points and attack record.
#include <cstdint>
#include <memory>

#include "players/AtkData.h"

class PlayerBox;

class PlayerBoxData {
 public:
  explicit PlayerBoxData(PlayerBox* player);

  // Spends one shot of the shared record when it allows one.
  bool TryAtk();
  void Hurt(PlayerBox* pCaster, int32_t hurtVal);
  // Advances the shared record's cool-downs by one step.
  void AtkCdUpt();
  // Has the host announce the changed hit points on the main thread.
  void NotifyDataUpt();

  int32_t hpMax = 100;
  int32_t hp = 100;
  std::shared_ptr<ATK_DATA> atkData;
  PlayerBox* player;
};
