// The match on screen, measured where a frame spends its time:
//   BM_StageTestFrame  one rendered frame (input, fixed steps with relay polls and world steps,
//                      the host's drain and view pass, HUD and labels, software drawing at
//                      1920 x 1080) of a StageTest match on the bundled level with the most
//                      stones, both players running;
//   BM_ViewPass        the host's view pass over 5,000 box views: OpUpdate (one queued view
//                      operation per box) and RenderUpdate (every view follows its box).
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/game/HeadlessGame.h"
#include "engine/input/Input.h"
#include "engine/scene/FrameLoop.h"
#include "engine/scene/Resources.h"
#include "engine/scene/SceneManager.h"
#include "match/GameMono.h"
#include "net/wire/proto/RoomDataType.pb.h"
#include "session/ConfigSettings.h"
#include "session/GameMain.h"
#include "session/StageTestMono.h"
#include "sim/World.h"
#include "sim/level/LevelLoader.h"
#include "tests/sim/RecordingHost.h"
#include "view/JRender.h"

namespace {
// The bundled level with the most stones.
int LargestLevel() {
  int best = 0;
  size_t most = 0;
  for (int n : StageTestMono::LevelNumbers()) {
    auto level = LevelLoader::Load(Resources::FileFor("stage/stage_" + std::to_string(n), ".json").string());
    if (level && level->stones.size() > most) {
      most = level->stones.size();
      best = n;
    }
  }
  return best;
}

void BM_StageTestFrame(benchmark::State& state) {
  {
    HeadlessGame game(true);
    GameMain::ForgetQuit();
    GameMain::instance();
    ConfigSettings::DEBUG_STAGE_ID = LargestLevel();
    ConfigSettings::DEBUG_IGNORE_RED_LIGHT = true;
    SceneManager::LoadScene("StageTest");
    Input::QueueKey('d', true);
    for (int i = 0; i < 30; ++i) FrameLoop::RunFrame(1.0f / 60.0f);
    HeadlessGame::ShotIfAsked("match");
    for (auto _ : state) FrameLoop::RunFrame(1.0f / 60.0f);
    state.counters["stage"] = static_cast<double>(*ConfigSettings::DEBUG_STAGE_ID);
    Input::QueueKey('d', false);
  }
  ConfigSettings::Reset();
}
BENCHMARK(BM_StageTestFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ViewPass(benchmark::State& state) {
  const int views = static_cast<int>(state.range(0));
  {
    HeadlessGame game(false);
    RecordingHost host;
    host.ignoreRedLight = true;
    host.debug = true;
    jproto::RoomInfoNotify room = GameMono::DebugRoom();
    auto bridge = std::make_unique<JRender>();
    JRender* render = bridge.get();
    World world(room, host, WorldContext::Process(), std::move(bridge));
    host.world = &world;
    std::vector<Box*> boxes;
    for (int i = 0; i < views; ++i) {
      STONE_DATA data;
      data.depth = i % 7;
      auto box = std::make_unique<Box>(Vector2{static_cast<float>(i % 100) * 0.5f, static_cast<float>(i / 100) * 0.5f},
                                       0.25f, 0.25f, true, world, data);
      boxes.push_back(world.AddStaticBox(std::move(box)));
    }
    host.RunActions();
    for (auto _ : state) {
      state.PauseTiming();
      for (Box* b : boxes) {
        b->pos.x += 0.001f;
        b->AddOp([](IBoxView& v) { v.SetSpriteVisible(true); });
      }
      state.ResumeTiming();
      render->OpUpdate();
      render->RenderUpdate();
    }
    state.SetItemsProcessed(state.iterations() * views);
  }
}
BENCHMARK(BM_ViewPass)->Arg(5000)->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
