#include "HeadlessMain.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>

#include "ScriptRunner.h"
#include "engine/DataDirs.h"
#include "engine/Engine.h"
#include "engine/EngineLog.h"
#include "engine/FontLibrary.h"
#include "engine/FrameLoop.h"
#include "engine/PlatformServices.h"
#include "engine/Resources.h"
#include "engine/SceneManager.h"
#include "engine/headless/HeadlessBackend.h"
#include "net/Log.h"

namespace {
// Set by SIGINT and SIGTERM: the script stops at the next frame and the program quits
// normally, so every object is destroyed and every thread joined.
std::atomic<bool> stopRequested{false};
extern "C" void RequestStop(int) { stopRequested.store(true); }
}  // namespace

bool HeadlessMain::Parse(const std::vector<std::string>& args, HeadlessOptions& out, std::string& error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    bool hasValue = i + 1 < args.size();
    if (a == "--script" && hasValue) {
      out.script = args[++i];
    } else if (a == "--data-dir" && hasValue) {
      out.dataDir = args[++i];
    } else if (a == "--set" && hasValue) {
      const std::string& kv = args[++i];
      std::size_t eq = kv.find('=');
      if (eq == std::string::npos || eq == 0) {
        error = "--set wants NAME=VALUE, not " + kv;
        return false;
      }
      out.settings[kv.substr(0, eq)] = kv.substr(eq + 1);
    } else {
      error = hasValue || a.rfind("--", 0) != 0 ? "unknown argument " + a : a + " needs a value";
      return false;
    }
  }
  if (out.script.empty()) {
    error = "--headless needs --script FILE";
    return false;
  }
  return true;
}

std::string HeadlessMain::StartScene() {
  const char* env = std::getenv("BOXPARTY_START_SCENE");
  if (env && *env) return env;
  if (std::filesystem::exists(Resources::FileFor("scenes/LoginScene", ".json"))) return "LoginScene";
  return {};
}

int HeadlessMain::Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  HeadlessOptions options;
  std::string error;
  if (!Parse(args, options, error)) {
    err << "boxparty: " << error << "\n";
    return 2;
  }

  DataDirs dirs = DataDirs::Resolve(options.dataDir);
  if (!dirs.Create(&error)) {
    err << "boxparty: " << error << "\n";
    return 2;
  }
  DataDirs::Set(dirs);
  EngineLog::OpenFile(dirs.stateDir());
  // The program's Log feeds the engine log, which prints and files every line once.
  int forward = Log::AddListener([](const std::string& line) { EngineLog::Write(LogLevel::Log, line); });
  Log::SetEcho(false);
  for (auto& [name, value] : options.settings) EngineLog::Info("setting from the command line:{0}", name);

  int status = 0;
  {
    HeadlessBackend backend;
    Engine engine;
    FrameLoop::SetBackend(&backend);
    // Settings, HTTP and the rest as in a window; pages are only logged. Made after the
    // engine and gone before it, so its threads never post to an engine that is gone.
    PlatformServices services(dirs, true);
    std::string scene = StartScene();
    if (scene.empty() || !SceneManager::LoadScene(scene)) SceneManager::StartEmptyScene("Empty");
    ScriptRunner runner(out, err);
    runner.SetStopFlag(&stopRequested);
    std::signal(SIGINT, RequestStop);
    std::signal(SIGTERM, RequestStop);
    runner.SetScreenshotFolder((std::filesystem::path(dirs.dataDir()) / "screenshots").string());
    status = runner.RunFile(options.script);
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    FrameLoop::SetBackend(nullptr);
  }
  FontLibrary::CloseAll();
  if (TTF_WasInit()) TTF_Quit();
  Log::RemoveListener(forward);
  Log::SetEcho(true);
  EngineLog::CloseFile();
  return status;
}
