// What the game's own screens cost:
//   BM_SceneFrame/<scene>  one rendered frame of a screen, drawn in software at 1920 x 1080
//                          (the headless backend drawing every frame): the login view, the
//                          main menu and the results view over an empty match scene;
//   BM_WindowIdle/<scene>  a window of 1920 x 1080 left alone for two seconds on a screen,
//                          through the real frame loop and its pacing: the share of one core
//                          the whole process used (counter "core_pct"), and the frames drawn.
//                          Scenes: the login view, the main menu, a quiet StageTest match
//                          (the loopback relay, nobody pressing anything), and the login view
//                          with its window hidden. Skipped without a display (run it under
//                          xvfb-run -s "-screen 0 1920x1080x24").
#include <chrono>
#include <memory>
#include <string>

#include <SDL.h>
#include <benchmark/benchmark.h>

#include "base/Log.h"
#include "bench/game/CpuTime.h"
#include "bench/game/HeadlessGame.h"
#include "engine/scene/Engine.h"
#include "engine/scene/FrameLoop.h"
#include "engine/scene/Object.h"
#include "engine/scene/Resources.h"
#include "engine/scene/SceneManager.h"
#include "engine/sdl/SdlWindowBackend.h"
#include "match/GameMono.h"
#include "net/wire/proto/BattleDataType.pb.h"
#include "session/ConfigSettings.h"
#include "session/GameComponents.h"
#include "session/GameMain.h"
#include "session/RoomMgr.h"
#include "ui/UIGameOver.h"
#include "ui/UIMgr.h"

namespace {

enum Screen { kLogin = 0, kMainMenu = 1, kResults = 2, kQuietMatch = 3, kHiddenLogin = 4 };

void OpenScreen(Screen screen) {
  GameMain::ForgetQuit();
  GameMain::instance();
  switch (screen) {
    case kLogin:
    case kHiddenLogin: SceneManager::LoadScene("LoginScene"); break;
    case kMainMenu: SceneManager::LoadScene("MainScene"); break;
    case kResults: {
      jproto::BattleEndNotify end;
      for (int i = 0; i < 2; ++i) {
        auto* s = end.add_resultlist();
        s->set_herouid(std::to_string(i + 1));
        s->set_score(10 - i);
      }
      RoomMgr::instance().lastBattleEndNotify = end;
      SceneManager::StartEmptyScene("Match");
      Object::Create("host")->AddComponent<GameMono>()->SetDebug(true);
      UIMgr::instance().OpenUI<UIGameOver>();
      break;
    }
    case kQuietMatch:
      ConfigSettings::DEBUG_IGNORE_RED_LIGHT = true;
      SceneManager::LoadScene("StageTest");
      break;
  }
}

void BM_SceneFrame(benchmark::State& state) {
  {
    HeadlessGame game(true);
    OpenScreen(static_cast<Screen>(state.range(0)));
    for (int i = 0; i < 30; ++i) FrameLoop::RunFrame(1.0f / 60.0f);
    HeadlessGame::ShotIfAsked("screen" + std::to_string(state.range(0)));
    for (auto _ : state) FrameLoop::RunFrame(1.0f / 60.0f);
  }
  ConfigSettings::Reset();
}
BENCHMARK(BM_SceneFrame)
    ->ArgName("screen")
    ->Arg(kLogin)
    ->Arg(kMainMenu)
    ->Arg(kResults)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

void BM_WindowIdle(benchmark::State& state) {
  if (!SdlWindowBackend::DisplayAvailable()) {
    state.SkipWithError("no display");
    for (auto _ : state) {}
    return;
  }
  Log::SetEcho(false);
  Resources::SetRoot(BP_SOURCE_DIR "/assets");
  RegisterGameComponents();
  {
    Engine engine;
    std::string error;
    SdlWindowBackend::Options options;
    options.width = 1920;
    options.height = 1080;
    std::unique_ptr<SdlWindowBackend> window = SdlWindowBackend::Open(options, error);
    if (!window) {
      state.SkipWithError(error.c_str());
      for (auto _ : state) {}
      return;
    }
    FrameLoop::SetBackend(window.get());
    const Screen screen = static_cast<Screen>(state.range(0));
    OpenScreen(screen);
    if (screen == kHiddenLogin) SDL_HideWindow(window->window());
    using clock = std::chrono::steady_clock;
    auto run = [&](double seconds) {
      auto start = clock::now();
      auto last = start;
      while (std::chrono::duration<double>(clock::now() - start).count() < seconds) {
        auto now = clock::now();
        FrameLoop::RunFrame(std::chrono::duration<float>(now - last).count());
        last = now;
        FrameLoop::WaitForNextFrame();
      }
    };
    run(1.0);  // the screen settles: templates load, first texts are made
    long drawnBefore = FrameLoop::framesDrawn();
    double cpu = 0, wall = 0;
    for (auto _ : state) {
      auto start = clock::now();
      double cpu0 = ProcessCpuSeconds();
      run(2.0);
      cpu += ProcessCpuSeconds() - cpu0;
      wall += std::chrono::duration<double>(clock::now() - start).count();
    }
    state.counters["core_pct"] = wall > 0 ? 100.0 * cpu / wall : 0;
    state.counters["drawn_per_s"] = wall > 0 ? static_cast<double>(FrameLoop::framesDrawn() - drawnBefore) / wall : 0;
    FrameLoop::SetBackend(nullptr);
  }
  ConfigSettings::Reset();
}
BENCHMARK(BM_WindowIdle)
    ->ArgName("screen")
    ->Arg(kLogin)
    ->Arg(kMainMenu)
    ->Arg(kQuietMatch)
    ->Arg(kHiddenLogin)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
