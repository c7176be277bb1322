#pragma once
// A solid block wired to a broadcaster by a signal number. While its signal is on it slides
// from its start towards its target, covering the way in `timesMax` steps; while it is off it
// creeps back ten times slower. It is placed, not moved by speed, and while between its ends
// on the way down it shifts the players standing on it.
#include <cstdint>

#include "sim/Box.h"

class PlayerBox;

class LsnMover : public Box {
 public:
  // Subscribes to the broadcast signal for the mover's whole life.
  LsnMover(Vector2 pos, float rwidth, float rheight, bool isStatic, World& w, const STONE_DATA& data);
  // The world's bus may outlive the mover: the subscription must not.
  ~LsnMover() override;

  void OnSign(int sign);
  void Upt() override;
  void LaterUpt() override;
  bool HitCondition(PlayerBox* player, Vector2 boxPos) const;

  Vector2 initPos;
  int32_t iSign = 0;
  bool isMove = false;
  Vector2 target;
  int32_t timesMax = 1;
  float times = 0.0f;
};
