#pragma once
// A non-solid teleporter: the first player whose centre comes within 1 of it is put at the
// target position of its stone. The speed is kept.
#include "sim/TriggerBoxBase.h"

class TriggerFlash : public TriggerBoxBase {
 public:
  using TriggerBoxBase::TriggerBoxBase;

  void Init() override;
  bool HitCondition(PlayerBox* player, Vector2 boxPos) override;
  void OnHit(PlayerBox* player) override;

  Vector2 targetPos;
};
