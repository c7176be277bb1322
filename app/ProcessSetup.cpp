#include "app/ProcessSetup.h"

#include <cstdlib>
#include <filesystem>

#include <SDL_ttf.h>

#include "base/Log.h"
#include "engine/render/FontLibrary.h"
#include "engine/scene/Resources.h"
#include "engine/scene/SceneManager.h"
#include "session/ConfigSettings.h"
#include "session/GameComponents.h"
#include "session/GameMain.h"

bool ProcessSetup::ParseOption(const std::vector<std::string>& args, size_t& i, GameOptions& out, std::string& error) {
  const std::string& a = args[i];
  bool hasValue = i + 1 < args.size();
  if (a == "--data-dir") {
    if (!hasValue || args[i + 1].empty()) {
      error = "--data-dir needs a folder";
      return false;
    }
    out.dataDir = args[++i];
    return true;
  }
  if (a == "--set") {
    if (!hasValue) {
      error = "--set needs NAME=VALUE";
      return false;
    }
    const std::string& pair = args[++i];
    size_t eq = pair.find('=');
    if (eq == std::string::npos || eq == 0) {
      error = "--set needs NAME=VALUE, got \"" + pair + "\"";
      return false;
    }
    out.settings.emplace_back(pair.substr(0, eq), pair.substr(eq + 1));
    return true;
  }
  return false;
}

bool ProcessSetup::Start(const GameOptions& options, std::string& error) {
  // Before anything else, so that a bad value stops the run before it has touched a file.
  if (!ConfigSettings::Apply(options.settings, error)) {
    error = "--set: " + error;
    return false;
  }
  dataDirs = DataDirs::Resolve(options.dataDir);
  if (!dataDirs.Create(error)) return false;
  DataDirs::Set(dataDirs);
  Log::OpenFile(dataDirs.stateDir());
  started = true;
  // Only the names: a value may be a secret.
  for (const auto& [name, value] : options.settings) Log::Info("setting from the command line:{0}", name);
  return true;
}

std::string ProcessSetup::StartScene() {
  const char* env = std::getenv("BOXPARTY_START_SCENE");
  if (env && *env) return env;
  if (std::filesystem::exists(Resources::FileFor("scenes/LoginScene", ".json"))) return "LoginScene";
  return {};
}

void ProcessSetup::StartFirstScene() {
  RegisterGameComponents();
  // The root first: it is kept across scenes, and being the first component made it drains
  // the main-thread queue before any other component updates.
  GameMain::instance();
  std::string scene = StartScene();
  if (scene.empty() || !SceneManager::LoadScene(scene)) SceneManager::StartEmptyScene("Empty");
}

ProcessSetup::~ProcessSetup() {
  if (!started) return;
  FontLibrary::CloseAll();
  if (TTF_WasInit()) TTF_Quit();
  Log::CloseFile();
}
