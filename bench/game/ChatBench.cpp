// The chat's and the console's cost in a rendered frame (headless, software drawing at
// 1920 x 1080):
//   BM_BarrageFrame      one frame with 50 barrage lines in flight (lines that finish are
//                        replaced, so the count holds; their labels come from the pool);
//   BM_ConsoleFullFrame  one frame with the log console shown and holding its 2,000 lines.
#include <string>

#include <benchmark/benchmark.h>

#include "base/Log.h"
#include "bench/game/HeadlessGame.h"
#include "engine/scene/FrameLoop.h"
#include "engine/scene/Object.h"
#include "engine/scene/Resources.h"
#include "engine/scene/SceneManager.h"
#include "session/GameMain.h"
#include "ui/GUIConsole.h"
#include "ui/UIBarrage.h"
#include "ui/UIMgr.h"

namespace {

size_t InFlight(const UIBarrage* b) { return b->LineCount() - b->msgPool.size(); }

void BM_BarrageFrame(benchmark::State& state) {
  {
    HeadlessGame game(true);
    GameMain::ForgetQuit();
    SceneManager::StartEmptyScene("Match");
    GameMain::instance();
    UIBarrage* barrage = UIMgr::instance().OpenUI<UIBarrage>();
    int n = 0;
    auto refill = [&] {
      while (InFlight(barrage) < 50)
        barrage->Show("玩家" + std::to_string(n % 7) + ":第 " + std::to_string(n++) + " 条弹幕 hello");
    };
    refill();
    for (int i = 0; i < 30; ++i) FrameLoop::RunFrame(1.0f / 60.0f);
    for (auto _ : state) {
      refill();
      FrameLoop::RunFrame(1.0f / 60.0f);
    }
    state.counters["lines"] = static_cast<double>(InFlight(barrage));
    state.counters["labels"] = static_cast<double>(barrage->LineCount());
  }
}
BENCHMARK(BM_BarrageFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ConsoleFullFrame(benchmark::State& state) {
  {
    HeadlessGame game(true);
    SceneManager::StartEmptyScene("Console");
    GUIConsole* console = Object::Create("GUIConsole")->AddComponent<GUIConsole>();
    for (size_t i = 0; i < GUIConsole::kMaxLines; ++i)
      Log::Info("frame {0}: lobby packet handled, room {1}, some more text so that a line is long enough {2}", i, i * 7,
                std::string(i % 5 == 0 ? 200 : 20, 'x'));
    console->isShow = true;
    for (int i = 0; i < 10; ++i) FrameLoop::RunFrame(1.0f / 60.0f);
    for (auto _ : state) FrameLoop::RunFrame(1.0f / 60.0f);
    state.counters["lines"] = static_cast<double>(console->info.size());
    state.counters["rows"] = static_cast<double>(console->shownRows().size());
  }
}
BENCHMARK(BM_ConsoleFullFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
