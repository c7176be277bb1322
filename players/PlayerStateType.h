/*
 * Keys of a player's two state machines, consecutive from 0 because EnumName uses them as array
 * indexes.
 */
#pragma once
#include <cstdint>
#include <string_view>

enum class PlayerStateType : int32_t {
  idle = 0,
  move = 1,
  jump = 2,
  show = 3,
  die = 4,
  hide = 5,
  beCatch = 6,
  throwing = 7,
  win = 8,
};

enum class PlayerSubStateType : int32_t {
  none = 0,
  catchOther = 1,
  atk = 2,
};

std::string_view EnumName(PlayerStateType v);
std::string_view EnumName(PlayerSubStateType v);
