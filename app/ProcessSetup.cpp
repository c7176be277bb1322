#include "app/ProcessSetup.h"

#include <SDL_ttf.h>

#include "engine/platform/EngineLog.h"
#include "engine/render/FontLibrary.h"
#include "base/Log.h"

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
  dataDirs = DataDirs::Resolve(options.dataDir);
  if (!dataDirs.Create(&error)) return false;
  DataDirs::Set(dataDirs);
  EngineLog::OpenFile(dataDirs.stateDir());
  logBridge = Log::AddListener([](const std::string& line) { EngineLog::Write(LogLevel::Log, line); });
  Log::SetEcho(false);
  started = true;
  // Only the names: a value may be a secret.
  for (const auto& [name, value] : options.settings) EngineLog::Info("setting from the command line:{0}", name);
  return true;
}

ProcessSetup::~ProcessSetup() {
  if (!started) return;
  FontLibrary::CloseAll();
  if (TTF_WasInit()) TTF_Quit();
  Log::RemoveListener(logBridge);
  Log::SetEcho(true);
  EngineLog::CloseFile();
}
