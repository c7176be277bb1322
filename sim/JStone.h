#pragma once
// One stone of a level: a rectangle of whole-unit size, its kind and parameters, and its
// centre in the world (levels are laid out unscaled at the origin).
#include <cstdint>

#include "sim/StoneData.h"
#include "sim/Vector2.h"

struct JStone {
  int32_t width = 1;
  int32_t height = 1;
  STONE_DATA data;
  Vector2 pos;
};
