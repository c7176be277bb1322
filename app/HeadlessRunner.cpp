#include "app/HeadlessRunner.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>

#include "app/ScriptRunner.h"
#include "engine/headless/HeadlessBackend.h"
#include "engine/platform/DataDirs.h"
#include "engine/platform/PlatformServices.h"
#include "engine/scene/Engine.h"
#include "engine/scene/FrameLoop.h"
#include "match/LocalInput.h"
#include "session/ConfigSettings.h"
#include "session/SoundMgr.h"

namespace {
// Set by SIGINT and SIGTERM: the script stops at the next frame and the program quits
// normally, so every object is destroyed and every thread joined.
std::atomic<bool> stopRequested{false};
extern "C" void RequestStop(int) { stopRequested.store(true); }
}  // namespace

bool HeadlessRunner::Parse(const std::vector<std::string>& args, HeadlessOptions& out, std::string& error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--script" && i + 1 < args.size()) {
      out.script = args[++i];
      continue;
    }
    if (ProcessSetup::ParseOption(args, i, out.game, error)) continue;
    if (error.empty()) error = a == "--script" ? a + " needs a value" : "unknown argument " + a;
    return false;
  }
  if (out.script.empty()) {
    error = "--headless needs --script FILE";
    return false;
  }
  return true;
}

int HeadlessRunner::Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  HeadlessOptions options;
  std::string error;
  if (!Parse(args, options, error)) {
    err << "boxparty: " << error << "\n";
    return 2;
  }

  ProcessSetup session;
  if (!session.Start(options.game, error)) {
    err << "boxparty: " << error << "\n";
    return 2;
  }
  const DataDirs& dirs = session.dirs();

  // No speaker: SDL's dummy driver plays nothing; with AUDIO_DUMP its disk driver writes
  // what a player would hear to that file, as it plays.
  const bool dump = !ConfigSettings::AUDIO_DUMP.empty();
  SoundMgr::instance().OpenDevice(dump ? "disk" : "dummy", ConfigSettings::AUDIO_DUMP);

  int status = 0;
  {
    HeadlessBackend backend;
    Engine engine;
    FrameLoop::SetBackend(&backend);
    // Settings, HTTP and the rest as in a window; pages are only logged. Made after the
    // engine and gone before it, so its threads never post to an engine that is gone.
    PlatformServices services(dirs, true);
    ProcessSetup::StartFirstScene();
    ScriptRunner runner(out, err);
    runner.SetStopFlag(&stopRequested);
    runner.SetBindingChecker({[](const std::string& action, const std::string& sources, std::string& error) {
                                return LocalInput::CheckBinding(action, sources, false, error);
                              },
                              [](const std::string& action, const std::string& sources, std::string& error) {
                                return LocalInput::CheckBinding(action, sources, true, error);
                              }});
    std::signal(SIGINT, RequestStop);
    std::signal(SIGTERM, RequestStop);
    runner.SetScreenshotFolder((std::filesystem::path(dirs.dataDir()) / "screenshots").string());
    status = runner.RunFile(options.script);
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    FrameLoop::SetBackend(nullptr);
  }
  SoundMgr::instance().CloseDevice();
  // Said last, after the engine's own teardown lines (a connection closed at quit logs
  // "err"), so that the end of the output tells how the run went.
  if (status == 0) {
    err << "boxparty: " << options.script << ": every line passed\n";
  } else {
    err << "boxparty: " << options.script << ": failed (status " << status << ")\n";
  }
  return status;
}
