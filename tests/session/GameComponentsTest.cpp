// The one list of game components: every component type that a scene or template of the
// game's assets names can be made once the engine's and the game's lists are registered.
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/scene/ComponentRegistry.h"
#include "session/GameComponents.h"

namespace {

void CollectTypes(const nlohmann::json& node, std::set<std::string>& types) {
  if (node.is_object()) {
    auto it = node.find("type");
    if (it != node.end() && it->is_string()) types.insert(it->get<std::string>());
    for (const auto& [key, value] : node.items()) CollectTypes(value, types);
  } else if (node.is_array()) {
    for (const auto& value : node) CollectTypes(value, types);
  }
}

TEST(GameComponents, EveryTypeTheAssetsNameIsRegistered) {
  RegisterGameComponents();
  namespace fs = std::filesystem;
  const fs::path assets = fs::path(BP_SOURCE_DIR) / "assets";
  std::set<std::string> types;
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(assets)) {
    // Levels are the core's data, not object trees.
    if (entry.path().extension() != ".json" || entry.path().parent_path().filename() == "stage") continue;
    std::ifstream in(entry.path());
    nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
    ASSERT_FALSE(doc.is_discarded()) << entry.path();
    CollectTypes(doc, types);
    ++files;
  }
  ASSERT_GT(files, 0);
  ASSERT_FALSE(types.empty());
  for (const std::string& type : types) EXPECT_TRUE(ComponentRegistry::Has(type)) << type << " is not registered";
}

}  // namespace
