#pragma once
// A solid conveyor: a player standing on it is shifted 0.03 sideways per step. The shift is
// marked in the player's per-step flags, so a player across several conveyors moves once.
#include "sim/TriggerBoxBase.h"

class TransportBox : public TriggerBoxBase {
 public:
  TransportBox(Vector2 pos, float rwidth, float rheight, bool isStatic, World& w, const STONE_DATA& data);

  bool HitCondition(PlayerBox* player, Vector2 boxPos) override;
  void OnHit(PlayerBox* player) override;

  bool moveToLeft = false;
};
