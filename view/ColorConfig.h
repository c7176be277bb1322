#pragma once
// The colour of every box kind, authored in assets/ColorConfig.json:
//   {"datas": [{"boxType": "stone", "color": "#6b4f3aff"}, ...]}
// boxType is a BOX_TYPE member name or its number; color is "#rrggbb", "#rrggbbaa" or
// [r, g, b, a] in 0 ... 1. A record that cannot be read is reported and left out.
// "playerColors" lists the body colours of the player slots, in slot order, in the same
// colour forms (an entry that cannot be read is reported and left out).
#include <optional>
#include <string_view>
#include <vector>

#include "engine/render/Color.h"
#include "sim/StoneData.h"

class ColorConfig {
 public:
  struct Data {
    BOX_TYPE boxType = BOX_TYPE::stone;
    Color color{0, 0, 0, 0};
  };

  // A fresh table holds two zeroed records; the real one comes from Load.
  std::vector<Data> datas = std::vector<Data>(2);
  std::vector<Color> playerColors;

  // The table at that resource path; nothing (with an error line) when it cannot be read.
  static std::optional<ColorConfig> Load(std::string_view path);
};
