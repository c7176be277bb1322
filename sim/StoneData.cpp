/*
 * Maps box kinds to their names by position, so the table must follow the enum's order.
 */
#include "sim/StoneData.h"

#include <array>

std::string_view EnumName(BOX_TYPE v) {
  static constexpr std::array<std::string_view, 14> names = {
      "stone",    "triggerScore", "triggerJump", "bullet", "shooter2left", "shooter2right", "birthPoint",
      "transpot", "broadcaster",  "lsnmover",    "player", "randomItem",   "upStone",       "triggerFlash"};
  auto i = static_cast<int32_t>(v);
  // Checked before indexing: 13 gives "triggerFlash", 14 an empty view.
  if (i < 0 || i > BOX_TYPE_MAX) return {};
  return names[static_cast<size_t>(i)];
}
