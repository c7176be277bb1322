// Frames in which nothing is asked of the game, drawn as the window draws them:
//   BM_LoginIdleFrame        the login scene, nobody typing;
//   BM_StageTestIdleFrame    a StageTest match on the first level, both players standing
//                            (the relay's frames still step the world, the HUD still ticks).
#include <benchmark/benchmark.h>

#include "bench/game/HeadlessGame.h"
#include "engine/scene/FrameLoop.h"
#include "engine/scene/SceneManager.h"
#include "session/ConfigSettings.h"
#include "session/GameMain.h"

namespace {
void IdleFrames(benchmark::State& state, const char* scene) {
  {
    HeadlessGame game(true);
    GameMain::ForgetQuit();
    GameMain::instance();
    ConfigSettings::DEBUG_STAGE_ID = 0;
    ConfigSettings::DEBUG_IGNORE_RED_LIGHT = true;
    SceneManager::LoadScene(scene);
    for (int i = 0; i < 60; ++i) FrameLoop::RunFrame(1.0f / 60.0f);
    for (auto _ : state) FrameLoop::RunFrame(1.0f / 60.0f);
  }
  ConfigSettings::Reset();
}

void BM_LoginIdleFrame(benchmark::State& state) { IdleFrames(state, "LoginScene"); }
void BM_StageTestIdleFrame(benchmark::State& state) { IdleFrames(state, "StageTest"); }
BENCHMARK(BM_LoginIdleFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_StageTestIdleFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);
}  // namespace
