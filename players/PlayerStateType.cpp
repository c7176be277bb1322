/*
 * Turns state values into names by using them as array indexes.
 */
#include "players/PlayerStateType.h"

#include <array>

std::string_view EnumName(PlayerStateType v) {
  // Order and count must match the enum: 6 reads beCatch, while 9 is out of range and gives an
  // empty view.
  static constexpr std::array<std::string_view, 9> names = {"idle", "move",    "jump",     "show", "die",
                                                            "hide", "beCatch", "throwing", "win"};
  auto i = static_cast<int32_t>(v);
  if (i < 0 || i >= static_cast<int32_t>(names.size())) return {};
  return names[static_cast<size_t>(i)];
}

std::string_view EnumName(PlayerSubStateType v) {
  static constexpr std::array<std::string_view, 3> names = {"none", "catchOther", "atk"};
  auto i = static_cast<int32_t>(v);
  if (i < 0 || i >= static_cast<int32_t>(names.size())) return {};
  return names[static_cast<size_t>(i)];
}
