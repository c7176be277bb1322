#pragma once
// The game's benchmarks run on the real engine over the headless backend at 1920 x 1080, on
// the game's own assets and components, with the log kept off the terminal. The frame loop
// uses the backend for as long as this object lives.
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "base/Log.h"
#include "engine/headless/HeadlessBackend.h"
#include "engine/scene/Engine.h"
#include "engine/scene/FrameLoop.h"
#include "engine/scene/Resources.h"
#include "session/GameComponents.h"

class HeadlessGame {
 public:
  explicit HeadlessGame(bool drawEveryFrame) {
    backend.SetDrawEveryFrame(drawEveryFrame);
    FrameLoop::SetBackend(&backend);
  }
  ~HeadlessGame() { FrameLoop::SetBackend(nullptr); }
  // With BP_BENCH_SHOTS naming a folder, draws one frame more into <folder>/<name>.png: the
  // pictures of a change in the drawing code are compared with the ones before it. Some of
  // what a screen shows follows the wall clock (the loopback relay's frames), so the screen
  // first runs for half a second at 20 frames a second, however fast its frames are drawn.
  static void ShotIfAsked(const std::string& name) {
    const char* folder = std::getenv("BP_BENCH_SHOTS");
    if (!folder || !*folder) return;
    for (int i = 0; i < 10; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      FrameLoop::RunFrame(1.0f / 60.0f);
    }
    FrameLoop::RequestScreenshot(std::string(folder) + "/" + name + ".png");
    FrameLoop::RunFrame(1.0f / 60.0f);
  }
  HeadlessGame(const HeadlessGame&) = delete;
  HeadlessGame& operator=(const HeadlessGame&) = delete;

 private:
  // Set before the backend and the engine are made.
  struct Quiet {
    Quiet() {
      Log::SetEcho(false);
      Resources::SetRoot(BP_SOURCE_DIR "/assets");
      RegisterGameComponents();
    }
  } quiet;
  HeadlessBackend backend{1920, 1080};
  Engine engine;
};
