#pragma once
// The kinds of boxes and the record every box built from a level stone keeps.
#include <cstdint>
#include <string_view>

#include "sim/Vector2.h"

enum class BOX_TYPE : int32_t {
  stone = 0,
  triggerScore = 1,
  triggerJump = 2,
  bullet = 3,
  shooter2left = 4,
  shooter2right = 5,
  birthPoint = 6,
  transpot = 7,
  broadcaster = 8,
  lsnmover = 9,
  player = 10,
  randomItem = 11,
  upStone = 12,
  triggerFlash = 13,
};

inline constexpr int32_t BOX_TYPE_MAX = 13;

// The member name ("transpot", "lsnmover", ...), or an empty view for a value outside 0..13.
std::string_view EnumName(BOX_TYPE v);

struct STONE_DATA {
  BOX_TYPE boxType = BOX_TYPE::stone;
  int32_t iVal1 = 0;
  int32_t iVal2 = 0;
  Vector2 vec;
  int32_t depth = 0;
};
