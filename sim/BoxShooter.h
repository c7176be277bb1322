#pragma once
// A solid level box that fires a bullet to one side every 101 steps, the first on its 101st.
#include <cstdint>

#include "sim/Box.h"

class BoxShooter : public Box {
 public:
  BoxShooter(Vector2 pos, float rwidth, float rheight, bool isStatic, World& w, const STONE_DATA& data);

  void Upt() override;
  void Shoot();

  int32_t time = 0;
  bool toLeft = false;
};
