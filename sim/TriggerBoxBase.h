#pragma once
// A level box that acts on a player who comes close or stands on it. Once per step, in the
// world's static pass, it looks through the players in slot order and acts on the first one
// that meets its condition, and on nobody else in that step.
#include "sim/Box.h"

class PlayerBox;

class TriggerBoxBase : public Box {
 public:
  using Box::Box;

  // The trigger pass.
  void Upt() override;

  virtual bool HitCondition(PlayerBox* player, Vector2 boxPos) { return false; }
  virtual void OnHit(PlayerBox* player) {}

  // True when the player's centre is closer than 1 to `boxPos` (strict).
  static bool CenterDistanceTest(const Box& player, Vector2 boxPos);
  // True when one of `n` points spread evenly along `box`'s top edge, raised by 0.1, lies in
  // the player. The player's own reach of 0.01 below its bottom makes this hold for a player
  // standing on the box.
  static bool TopEdgeTest(const Box& box, const Box& player, int n);
  // The number of top-edge points for a box of half width `rwidth`: one per fifth of a unit
  // of its half width, rounded up, and never fewer than 3.
  static int TopEdgePointCount(float rwidth);
};
