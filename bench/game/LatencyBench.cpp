// Key to screen: how long after a key goes down the local player's figure first moves on
// screen, in a StageTest match on the loopback relay (its frames come from a thread every
// 33 ms, as a real relay's do), the frame loop paced at 60 frames a second of wall time.
// One benchmark per RENDER_SMOOTHING mode; each run is 20 presses of 'd', each released and
// the figure left to stand still before the next. The median, lowest and highest delays go
// to the counters (milliseconds); the benchmark's own time is the whole run.
#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/game/HeadlessGame.h"
#include "engine/input/Input.h"
#include "engine/scene/FrameLoop.h"
#include "engine/scene/Object.h"
#include "engine/scene/SceneManager.h"
#include "match/GameMono.h"
#include "session/ConfigSettings.h"
#include "session/GameMain.h"
#include "view/JRender.h"
#include "view/MotionSmoother.h"

namespace {
using Clock = std::chrono::steady_clock;
constexpr auto kFrame = std::chrono::microseconds(16667);

// One paced frame: runs it, then sleeps to the next frame's start.
void Frame(Clock::time_point& next) {
  FrameLoop::RunFrame(1.0f / 60.0f);
  next += kFrame;
  std::this_thread::sleep_until(next);
}

Object* LocalFigure() {
  GameMono* host = GameMono::instance();
  if (!host || !host->render || host->currPlayerId() < 0) return nullptr;
  const auto& views = host->render->getPlayerBoxList();
  if (static_cast<size_t>(host->currPlayerId()) >= views.size()) return nullptr;
  BoxMono* v = views[static_cast<size_t>(host->currPlayerId())].get();
  return v ? v->object() : nullptr;
}

void BM_KeyToScreen(benchmark::State& state, MotionSmoother::Mode mode) {
  std::vector<double> delays;
  {
    HeadlessGame game(false);
    GameMain::ForgetQuit();
    GameMain::instance();
    ConfigSettings::DEBUG_STAGE_ID = 0;
    ConfigSettings::DEBUG_IGNORE_RED_LIGHT = true;
    MotionSmoother::mode = mode;
    SceneManager::LoadScene("StageTest");
    Clock::time_point next = Clock::now();
    for (int i = 0; i < 60; ++i) Frame(next);
    for (auto _ : state) {
      for (int press = 0; press < 20; ++press) {
        Object* figure = LocalFigure();
        if (!figure) {
          state.SkipWithError("no local player");
          break;
        }
        // Facing left after the last walk back: a walk right shows at once in x.
        float x0 = figure->localPosition.x;
        const int key = press % 2 == 0 ? 'd' : 'a';
        Input::QueueKey(key, true);
        auto down = Clock::now();
        double delay = -1;
        for (int f = 0; f < 60 && delay < 0; ++f) {
          Frame(next);
          if (figure->localPosition.x != x0)
            delay = std::chrono::duration<double, std::milli>(Clock::now() - down).count();
        }
        for (int f = 0; f < 6; ++f) Frame(next);
        Input::QueueKey(key, false);
        // Stand still again before the next press.
        for (int f = 0; f < 40; ++f) Frame(next);
        if (delay >= 0) delays.push_back(delay);
      }
    }
    MotionSmoother::mode = MotionSmoother::Mode::extrapolate;
  }
  ConfigSettings::Reset();
  if (delays.empty()) return;
  std::sort(delays.begin(), delays.end());
  state.counters["median_ms"] = delays[delays.size() / 2];
  state.counters["min_ms"] = delays.front();
  state.counters["max_ms"] = delays.back();
  state.counters["presses"] = static_cast<double>(delays.size());
}
BENCHMARK_CAPTURE(BM_KeyToScreen, off, MotionSmoother::Mode::off)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KeyToScreen, extrapolate, MotionSmoother::Mode::extrapolate)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KeyToScreen, interpolate, MotionSmoother::Mode::interpolate)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
}  // namespace
