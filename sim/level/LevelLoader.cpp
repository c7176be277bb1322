#include "sim/level/LevelLoader.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

#include "base/FileReader.h"
#include "base/Log.h"
#include "sim/StoneData.h"

namespace {

using json = nlohmann::json;

constexpr int32_t kMaxStoneSize = 10000;

// Why a stone (or the file) was refused; empty while everything is fine.
struct Problem {
  std::string text;
  explicit operator bool() const { return !text.empty(); }
};

// The file is JSON and its numbers are doubles; the world is single precision.
Problem ReadFloat(const json& obj, const char* key, bool required, float& out) {
  auto it = obj.find(key);
  if (it == obj.end()) return required ? Problem{std::string("missing ") + key} : Problem{};
  if (!it->is_number()) return Problem{std::string(key) + " is not a number"};
  // Converting a double beyond the float range is undefined, so the range is checked first.
  double d = it->get<double>();
  if (!(std::fabs(d) <= static_cast<double>(std::numeric_limits<float>::max()))) {
    return Problem{std::string(key) + " is out of range"};
  }
  out = static_cast<float>(d);
  return {};
}

Problem ReadInt(const json& obj, const char* key, bool required, int32_t& out) {
  auto it = obj.find(key);
  if (it == obj.end()) return required ? Problem{std::string("missing ") + key} : Problem{};
  bool fits = false;
  if (it->is_number_unsigned()) {
    fits = it->get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
  } else if (it->is_number_integer()) {
    int64_t v = it->get<int64_t>();
    fits = v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
  }
  if (!fits) return Problem{std::string(key) + " is not a 32-bit integer"};
  out = static_cast<int32_t>(it->get<int64_t>());
  return {};
}

// A member name of BOX_TYPE or any 32-bit integer: values outside 0..13 are allowed and
// build nothing, as the factory says; an unknown name is an authoring mistake.
Problem ReadBoxType(const json& data, BOX_TYPE& out) {
  auto it = data.find("boxType");
  if (it == data.end()) return Problem{"missing boxType"};
  if (it->is_string()) {
    const std::string& name = it->get_ref<const std::string&>();
    for (int32_t v = 0; v <= BOX_TYPE_MAX; ++v) {
      if (EnumName(static_cast<BOX_TYPE>(v)) == name) {
        out = static_cast<BOX_TYPE>(v);
        return {};
      }
    }
    return Problem{"unknown boxType " + name};
  }
  int32_t v = 0;
  if (Problem p = ReadInt(data, "boxType", true, v))
    return Problem{"boxType is neither a kind name nor a 32-bit integer"};
  out = static_cast<BOX_TYPE>(v);
  return {};
}

Problem ReadStone(const json& s, JStone& stone) {
  if (!s.is_object()) return Problem{"not an object"};
  if (Problem p = ReadFloat(s, "x", true, stone.pos.x)) return p;
  if (Problem p = ReadFloat(s, "y", true, stone.pos.y)) return p;
  if (Problem p = ReadInt(s, "width", true, stone.width)) return p;
  if (Problem p = ReadInt(s, "height", true, stone.height)) return p;
  if (stone.width < 1) return Problem{"width below 1"};
  if (stone.height < 1) return Problem{"height below 1"};
  // Far beyond the world's 80 units. A plate, conveyor or mover samples its top edge at
  // 2.5 points per unit of width for every player on every step, so a width near the int
  // range would stall the match.
  if (stone.width > kMaxStoneSize) return Problem{"width above " + std::to_string(kMaxStoneSize)};
  if (stone.height > kMaxStoneSize) return Problem{"height above " + std::to_string(kMaxStoneSize)};
  auto dataIt = s.find("data");
  if (dataIt == s.end() || !dataIt->is_object()) return Problem{"missing data"};
  const json& d = *dataIt;
  STONE_DATA& data = stone.data;
  if (Problem p = ReadBoxType(d, data.boxType)) return p;
  if (Problem p = ReadInt(d, "iVal1", false, data.iVal1)) return p;
  if (Problem p = ReadInt(d, "iVal2", false, data.iVal2)) return p;
  if (Problem p = ReadInt(d, "depth", false, data.depth)) return p;
  if (auto vecIt = d.find("vec"); vecIt != d.end()) {
    if (!vecIt->is_array() || vecIt->size() != 2) return Problem{"vec is not two numbers"};
    json vec = {{"x", (*vecIt)[0]}, {"y", (*vecIt)[1]}};
    if (ReadFloat(vec, "x", true, data.vec.x) || ReadFloat(vec, "y", true, data.vec.y)) {
      return Problem{"vec is not two numbers"};
    }
  }
  // A mover divides by its step count.
  if (data.boxType == BOX_TYPE::lsnmover && data.iVal2 < 1) return Problem{"lsnmover iVal2 below 1"};
  return {};
}

Problem ReadStageConfig(const json& root, StageConfig& config) {
  auto it = root.find("stageConfig");
  if (it == root.end()) return {};
  if (!it->is_object()) return Problem{"stageConfig is not an object"};
  if (Problem p = ReadFloat(*it, "top", false, config.top)) return Problem{"stageConfig " + p.text};
  if (Problem p = ReadFloat(*it, "bottom", false, config.bottom)) return Problem{"stageConfig " + p.text};
  if (Problem p = ReadFloat(*it, "left", false, config.left)) return Problem{"stageConfig " + p.text};
  if (Problem p = ReadFloat(*it, "right", false, config.right)) return Problem{"stageConfig " + p.text};
  return {};
}

}  // namespace

std::optional<LevelData> LevelLoader::Load(const std::string& path) {
  std::string text;
  std::string why;
  if (!FileReader::ReadAll(path, FileReader::kLevelLimit, text, why)) {
    Log::Err("Level refused:{0}: cannot be read: {1}", path, why);
    return std::nullopt;
  }
  return Parse(text, path);
}

std::optional<LevelData> LevelLoader::Parse(const std::string& text, const std::string& name) {
  // The JSON reader would stop at a NUL and take what follows for nothing: a level with one
  // is damaged, not shorter.
  if (size_t nul = text.find('\0'); nul != std::string::npos) {
    Log::Err("Level refused:{0}: a NUL byte at offset {1}", name, nul);
    return std::nullopt;
  }
  json root = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (root.is_discarded()) {
    Log::Err("Level refused:{0}: not valid JSON", name);
    return std::nullopt;
  }
  if (!root.is_object()) {
    Log::Err("Level refused:{0}: not a JSON object", name);
    return std::nullopt;
  }
  LevelData level;
  if (Problem p = ReadStageConfig(root, level.stageConfig)) {
    Log::Err("Level refused:{0}: {1}", name, p.text);
    return std::nullopt;
  }
  auto stonesIt = root.find("stones");
  if (stonesIt == root.end() || !stonesIt->is_array()) {
    Log::Err("Level refused:{0}: no stones list", name);
    return std::nullopt;
  }
  level.stones.reserve(stonesIt->size());
  for (size_t i = 0; i < stonesIt->size(); ++i) {
    JStone stone;
    if (Problem p = ReadStone((*stonesIt)[i], stone)) {
      Log::Err("Level refused:{0} stone {1}: {2}", name, i, p.text);
      return std::nullopt;
    }
    level.stones.push_back(stone);
  }
  return level;
}
