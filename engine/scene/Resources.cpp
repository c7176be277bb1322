/*
 * Turns relative asset paths into files below one root and returns their content as parsed
 * templates, JSON data, text, sprites or built object trees. A path that reaches the disk first
 * passes FileFor, which answers a refused path with an empty one. Templates and sprites are cached
 * in one shared state made on first use, while JSON data and text are read anew on each call. A
 * failed load is not cached, so the next call tries the file again.
 */
#include "engine/scene/Resources.h"

#include <cstdlib>
#include <map>

#include "base/FileReader.h"
#include "base/Log.h"
#include "engine/render/Sprite.h"
#include "engine/scene/Object.h"
#include "engine/scene/TemplateBuilder.h"

namespace {
struct State {
  std::filesystem::path root;
  // Load gives out raw pointers to these values, so such a pointer is good only until ClearCache.
  std::map<std::string, std::unique_ptr<nlohmann::json>, std::less<>> templates;
  std::map<std::string, std::shared_ptr<Sprite>, std::less<>> sprites;
};

State& S() {
  static State state = [] {
    State s;
    const char* env = std::getenv("BOXPARTY_ASSETS");
    // Read once, when the state is first used. A variable set to nothing counts as unset.
    s.root = env && *env ? std::filesystem::path(env) : std::filesystem::path(BP_SOURCE_DIR) / "assets";
    return s;
  }();
  return state;
}

// A missing file is the caller's to report (it knows what it looked for); a file that is
// there but is no regular file or is beyond the limit is said here, with why.
std::optional<std::string> ReadFile(const std::filesystem::path& file) {
  std::string bytes;
  std::string why;
  FileReader::Failure failure;
  if (FileReader::ReadAll(file.string(), FileReader::kAssetLimit, bytes, why, &failure)) return bytes;
  if (failure != FileReader::Failure::kMissing) Log::Error("Resource {0}: cannot be read: {1}", file.string(), why);
  return std::nullopt;
}
}  // namespace

const std::filesystem::path& Resources::Root() { return S().root; }

void Resources::SetRoot(const std::filesystem::path& root) {
  S().root = root;
  // Cache keys do not contain the root, so old entries would otherwise answer for files of the new
  // one.
  ClearCache();
}

std::filesystem::path Resources::FileFor(std::string_view path, std::string_view extension) {
  std::filesystem::path rel(path);
  // Joining an absolute path to the root would drop the root altogether.
  if (path.empty() || rel.is_absolute()) return {};
  // Compared part by part: "a..b" passes, "ui/../x" is refused even though it would end inside the
  // root.
  for (auto& part : rel)
    if (part == "..") return {};
  std::filesystem::path file = S().root / rel;
  // Added to the name, not swapped in: "ui/v1.2" becomes "ui/v1.2.json", while "ui/ok.json" stays
  // as it is.
  if (!extension.empty() && file.extension() != extension) file += extension;
  return file;
}

const nlohmann::json* Resources::Load(std::string_view path) {
  State& s = S();
  if (auto it = s.templates.find(path); it != s.templates.end()) return it->second.get();
  std::filesystem::path file = FileFor(path, ".json");
  if (file.empty()) return nullptr;
  std::optional<std::string> text = ReadFile(file);
  if (!text) return nullptr;
  // With exceptions turned off, a syntax error comes back as a discarded value, which must be
  // tested before use.
  auto parsed = nlohmann::json::parse(*text, nullptr, false);
  if (parsed.is_discarded()) {
    Log::Error("Template {0}: not valid JSON", std::string(path));
    return nullptr;
  }
  auto owned = std::make_unique<nlohmann::json>(std::move(parsed));
  const nlohmann::json* raw = owned.get();
  s.templates.emplace(std::string(path), std::move(owned));
  return raw;
}

// The caller owns the result and may change it or move out of it, which a cached template does not
// allow.
std::optional<nlohmann::json> Resources::LoadJson(std::string_view path) {
  std::filesystem::path file = FileFor(path, ".json");
  if (file.empty()) return std::nullopt;
  std::optional<std::string> text = ReadFile(file);
  if (!text) return std::nullopt;
  auto parsed = nlohmann::json::parse(*text, nullptr, false);
  if (parsed.is_discarded()) {
    Log::Error("Resource {0}: not valid JSON", std::string(path));
    return std::nullopt;
  }
  return parsed;
}

Object* Resources::Instantiate(std::string_view path, Object* parent) {
  const nlohmann::json* def = Load(path);
  if (!def) {
    Log::Error("LoadResource null:{0}", std::string(path));
    return nullptr;
  }
  return TemplateBuilder::Build(*def, parent, std::string(path), true);
}

std::optional<std::string> Resources::LoadText(std::string_view path) {
  std::filesystem::path file = FileFor(path, ".txt");
  if (file.empty()) return std::nullopt;
  return ReadFile(file);
}

std::shared_ptr<Sprite> Resources::LoadSprite(std::string_view path, float pixelsPerUnit) {
  State& s = S();
  // The scale is part of the key, because one image at two scales makes two different sprites.
  std::string key = fmt::format("{0}@{1}", path, pixelsPerUnit);
  if (auto it = s.sprites.find(key); it != s.sprites.end()) return it->second;
  std::shared_ptr<Sprite> sprite;
  if (path == Sprite::kSquarePath) {
    sprite = Sprite::Square(pixelsPerUnit);
  } else {
    std::filesystem::path file = FileFor(path, ".png");
    sprite = file.empty() ? nullptr : Sprite::FromFile(file, pixelsPerUnit);
    if (!sprite) {
      Log::Error("LoadSprite null:{0}", std::string(path));
      return nullptr;
    }
  }
  s.sprites.emplace(key, sprite);
  return sprite;
}

// Sprites still held elsewhere live on through their shared pointers; templates are freed at once.
void Resources::ClearCache() {
  S().templates.clear();
  S().sprites.clear();
}
