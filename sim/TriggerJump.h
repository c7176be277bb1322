#pragma once
// A solid jump pad: a player on its top is sent into the jump state, on every step it stands there.
#include "sim/TriggerBoxBase.h"

class TriggerJump : public TriggerBoxBase {
 public:
  using TriggerBoxBase::TriggerBoxBase;

  // Points sampled along the top edge, whatever the pad's width.
  static constexpr int TOP_EDGE_POINTS = 6;

  bool HitCondition(PlayerBox* player, Vector2 boxPos) override;
  void OnHit(PlayerBox* player) override;
};
