#pragma once
// Reads a level file (assets/stage/stage_<N>.json) into its camera limits and its stones in
// level order. A level that cannot be read or that breaks a rule is refused as a whole with
// one error line naming the file (and the stone's index), so no world is half built from it.
#include <optional>
#include <string>
#include <vector>

#include "sim/JStone.h"
#include "sim/StageConfig.h"

struct LevelData {
  StageConfig stageConfig;
  std::vector<JStone> stones;
};

class LevelLoader {
 public:
  // Reads and checks the file at `path`.
  static std::optional<LevelData> Load(const std::string& path);
  // Checks a level given as text; `name` is what the error line calls it.
  static std::optional<LevelData> Parse(const std::string& text, const std::string& name);
};
