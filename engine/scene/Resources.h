#pragma once
// Authored content by path below the assets root: templates "<path>.json", text assets
// "<path>.txt", sprites "<path>.png". The root is <source>/assets unless the environment
// variable BOXPARTY_ASSETS or SetRoot says otherwise (tests point it at their own data).
// Paths are relative, '/'-separated and may not leave the root. Main thread only.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

class Object;
class Sprite;

class Resources {
 public:
  static const std::filesystem::path& Root();
  static void SetRoot(const std::filesystem::path& root);

  // The parsed template, cached; null when the file is missing or unreadable (a damaged
  // file is reported with its parse error).
  static const nlohmann::json* Load(std::string_view path);
  // Any JSON asset read as data (levels, colour tables); not cached.
  static std::optional<nlohmann::json> LoadJson(std::string_view path);
  // Creates the template's object tree under parent (null: a scene root) with unit scale,
  // no rotation, at the parent's origin. A missing template logs
  // "LoadResource null:{0}" with the path and yields null.
  static Object* Instantiate(std::string_view path, Object* parent);
  static std::optional<std::string> LoadText(std::string_view path);
  // Null, with an error line, when the file is missing or no PNG.
  static std::shared_ptr<Sprite> LoadSprite(std::string_view path, float pixelsPerUnit = 100.0f);

  static void ClearCache();

  // The file for a path and extension; empty for a path that would leave the root.
  static std::filesystem::path FileFor(std::string_view path, std::string_view extension);
};
