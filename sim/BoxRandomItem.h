#pragma once
// A non-solid weapon pick-up: the first player in reach who is not hiding gets its attack
// record, and then the item rests for 500 steps. A player in reach while it rests still ends
// the step's search but gets nothing.
#include <cstdint>

#include "players/AtkData.h"
#include "sim/ITimer.h"
#include "sim/TriggerBoxBase.h"

class BoxRandomItem : public TriggerBoxBase, public ITimer {
 public:
  BoxRandomItem(Vector2 pos, float rwidth, float rheight, bool isStatic, World& w, const STONE_DATA& data);

  void Init() override;
  void Upt() override;
  bool HitCondition(PlayerBox* player, Vector2 boxPos) override;
  void OnHit(PlayerBox* player) override;
  void GetItem(PlayerBox* player);

  bool IsDie() override { return isDie; }
  int GetTime() override { return cdTime; }

  ATK_TYPE atkType = ATK_TYPE::normal;
  int32_t cdTime = 0;
  int32_t cdTimeMax = 500;
};
