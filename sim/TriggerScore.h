#pragma once
// A non-solid scoring box: the first player whose centre comes within 1 of it scores.
#include "sim/TriggerBoxBase.h"

class TriggerScore : public TriggerBoxBase {
 public:
  using TriggerBoxBase::TriggerBoxBase;

  void Init() override;
  bool HitCondition(PlayerBox* player, Vector2 boxPos) override;
  void OnHit(PlayerBox* player) override;
};
