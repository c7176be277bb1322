/*
 * Reads a JSON colour table into a ColorConfig. A missing file or datas list fails the whole load,
 * while a bad record or player colour is logged with its index and skipped, so a load can succeed
 * with few entries or none. The two helpers return nothing for a value they cannot read and leave
 * the logging to Load.
 */
#include "view/ColorConfig.h"

#include <string>

#include <nlohmann/json.hpp>

#include "base/Log.h"
#include "engine/scene/Resources.h"

namespace {
std::optional<BOX_TYPE> BoxTypeOf(const nlohmann::json& v) {
  // A number must be an integer in 0 ... BOX_TYPE_MAX, so 2.0 is refused; a name must match
  // exactly, case included.
  if (v.is_number_integer()) {
    int i = v.get<int>();
    if (i >= 0 && i <= BOX_TYPE_MAX) return static_cast<BOX_TYPE>(i);
    return std::nullopt;
  }
  if (!v.is_string()) return std::nullopt;
  const std::string name = v.get<std::string>();
  for (int i = 0; i <= BOX_TYPE_MAX; ++i)
    if (EnumName(static_cast<BOX_TYPE>(i)) == name) return static_cast<BOX_TYPE>(i);
  return std::nullopt;
}

std::optional<Color> ColorOf(const nlohmann::json& v) {
  if (v.is_string()) return Color::FromHex(v.get<std::string>());
  if (!v.is_array() || v.size() < 3 || v.size() > 4) return std::nullopt;
  // Alpha defaults to 1, so [1, 0.5, 0] is opaque. Numbers are not clamped.
  float c[4] = {0, 0, 0, 1};
  for (size_t i = 0; i < v.size(); ++i) {
    if (!v[i].is_number()) return std::nullopt;
    c[i] = v[i].get<float>();
  }
  return Color{c[0], c[1], c[2], c[3]};
}
}  // namespace

std::optional<ColorConfig> ColorConfig::Load(std::string_view path) {
  auto json = Resources::LoadJson(path);
  if (!json || !json->is_object() || !(*json)["datas"].is_array()) {
    Log::Err("ColorConfig {0}: missing or without a datas list", std::string(path));
    return std::nullopt;
  }
  ColorConfig config;
  // Drops the two zeroed default records, which would otherwise count as transparent stone
  // entries.
  config.datas.clear();
  const auto& list = (*json)["datas"];
  for (size_t i = 0; i < list.size(); ++i) {
    const auto& rec = list[i];
    std::optional<BOX_TYPE> type =
        rec.is_object() && rec.contains("boxType") ? BoxTypeOf(rec["boxType"]) : std::nullopt;
    std::optional<Color> color = rec.is_object() && rec.contains("color") ? ColorOf(rec["color"]) : std::nullopt;
    if (!type || !color) {
      Log::Err("ColorConfig {0}: record {1} has no valid boxType and color", std::string(path), i);
      continue;
    }
    config.datas.push_back({*type, *color});
  }
  if (json->contains("playerColors") && (*json)["playerColors"].is_array()) {
    const auto& colors = (*json)["playerColors"];
    for (size_t i = 0; i < colors.size(); ++i) {
      if (std::optional<Color> c = ColorOf(colors[i])) {
        config.playerColors.push_back(*c);
      } else {
        // Later colours move up: if entry 1 is skipped, entry 2 becomes the colour of slot 1.
        Log::Err("ColorConfig {0}: player colour {1} cannot be read", std::string(path), i);
      }
    }
  }
  return config;
}
