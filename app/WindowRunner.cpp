/*
 * Takes the windowed game from its options to its exit status. The options are parsed, a display
 * is looked for, ProcessSetup is started, and only then are the engine, window and services made.
 * A failed step prints one line and returns 2. Otherwise one loop runs frames until the window
 * reports a quit.
 */
#include "app/WindowRunner.h"

#include <chrono>
#include <iostream>
#include <ostream>

#include "app/HeadlessRunner.h"
#include "base/Log.h"
#include "engine/platform/DataDirs.h"
#include "engine/platform/PlatformServices.h"
#include "engine/scene/Engine.h"
#include "engine/scene/FrameLoop.h"
#include "engine/scene/Resources.h"
#include "engine/sdl/SdlWindowBackend.h"
#include "session/SoundMgr.h"

bool WindowRunner::Parse(const std::vector<std::string>& args, GameOptions& parsed, std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (ProcessSetup::ParseOption(args, i, parsed, error)) continue;
    // A reason given by ParseOption is kept, so the caller must pass `error` in empty or a stale
    // text would be reported instead.
    if (error.empty()) error = "unknown option \"" + args[i] + "\"";
    return false;
  }
  return true;
}

int WindowRunner::Run(const std::vector<std::string>& args, std::ostream& err) {
  // `--headless` anywhere (not only first) means no window at all.
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--headless") continue;
    // Only this first flag is dropped and the order is kept: {"--set", "A=1", "--headless",
    // "--script", "f"} becomes {"--set", "A=1", "--script", "f"}.
    std::vector<std::string> rest(args.begin(), args.begin() + static_cast<long>(i));
    rest.insert(rest.end(), args.begin() + static_cast<long>(i) + 1, args.end());
    return HeadlessRunner::Run(rest, std::cout, err);
  }
  GameOptions arguments;
  std::string error;
  if (!Parse(args, arguments, error)) {
    err << "boxparty: " << error << "\n";
    return 2;
  }
  if (!SdlWindowBackend::DisplayAvailable()) {
    err << "boxparty: no display to open a window on; run it with --headless --script FILE\n";
    return 2;
  }

  ProcessSetup session;
  if (!session.Start(arguments, error)) {
    err << "boxparty: " << error << "\n";
    return 2;
  }
  const DataDirs& dirs = session.dirs();

  int status = 0;
  {
    // Declared before the window so that it is destroyed after it.
    Engine engine;
    SdlWindowBackend::Options look;
    look.iconPath = Resources::FileFor("art/icon", ".png").string();
    std::unique_ptr<SdlWindowBackend> window = SdlWindowBackend::Open(look, error);
    if (!window) {
      err << "boxparty: " << error << "\n";
      status = 2;
    } else {
      FrameLoop::SetBackend(window.get());
      SoundMgr::instance().OpenDevice("");
      PlatformServices services(dirs, false);
      services.ProbeCredentials();
      ProcessSetup::StartFirstScene();
      auto first = std::chrono::steady_clock::now();
      auto last = first;
      long frames = 0;
      while (!window->QuitRequested()) {
        auto now = std::chrono::steady_clock::now();
        // The step runs from one frame's start to the next, the wait included: starts 20 ms apart
        // pass 0.02, and the first frame passes almost zero.
        FrameLoop::RunFrame(std::chrono::duration<float>(now - last).count());
        last = now;
        ++frames;
        FrameLoop::WaitForNextFrame();
      }
      double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - first).count();
      Log::Info("window: closed after {0} frames in {1:.1f} s", frames, seconds);
      // Services stop (their threads joined) before the engine and the window go.
    }
    // The window lives until the end of this block, so the frame loop drops its raw pointer first.
    FrameLoop::SetBackend(nullptr);
  }
  SoundMgr::instance().CloseDevice();
  return status;
}
