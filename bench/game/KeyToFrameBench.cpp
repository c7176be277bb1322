// Key to drawn frame through the reference server on loopback: the server program on ports
// 0 (rooms of one, level 0), and in this process a headless game that logs in, joins and
// plays through the lobby and the relay as a player does. Then a key goes down or up at a
// random moment every 150 ... 350 ms of real time (an input event arriving while the loop
// waits); each sample runs from that moment to the end of the first rendered frame whose
// world stepped with the new action byte of the local player. The frame loop runs at 60 per
// second of real time with its own pacing (FrameLoop::WaitForNextFrame), as in a window.
//
// Then the match is left alone for three seconds: "idle_core_pct" is the share of one core
// the game process used meanwhile (its relay threads included).
//
// Counters: median, p90 and p99 in milliseconds over the samples. Needs the server built
// (boxparty-server); skipped when it does not start.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "app/ScriptRunner.h"
#include "base/Log.h"
#include "bench/game/CpuTime.h"
#include "engine/headless/HeadlessBackend.h"
#include "engine/input/Input.h"
#include "engine/platform/DataDirs.h"
#include "engine/platform/PlatformServices.h"
#include "engine/scene/Engine.h"
#include "engine/scene/FrameLoop.h"
#include "engine/scene/Resources.h"
#include "engine/scene/SceneManager.h"
#include "match/CUIController.h"
#include "match/GameMono.h"
#include "players/PlayerBox.h"
#include "session/ConfigSettings.h"
#include "session/GameComponents.h"
#include "session/GameMain.h"
#include "sim/World.h"
#include "tests/support/ChildProcess.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kSamples = 80;

nlohmann::json WaitReady(const fs::path& file) {
  for (int i = 0; i < 400; ++i) {
    std::ifstream in(file);
    if (in) {
      auto j = nlohmann::json::parse(in, nullptr, false);
      if (!j.is_discarded()) return j;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return {};
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

// The local player's byte as the world last stepped it; -1 before the slot is known.
int SteppedByte() {
  GameMono* host = GameMono::instance();
  if (!host || !host->w) return -1;
  int slot = host->currPlayerId();
  if (slot < 0 || slot >= static_cast<int>(host->w->playerList.size())) return -1;
  return static_cast<PlayerBox&>(*host->w->playerList[static_cast<size_t>(slot)]).mask.b;
}

void BM_KeyToDrawnFrame(benchmark::State& state) {
  Log::SetEcho(false);
  const fs::path dir = fs::temp_directory_path() / ("bp-key-to-frame-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::vector<std::string> argv{BP_SERVER_BIN, "--data-dir", (dir / "server").string(), "--ready-file",
                                (dir / "ready.json").string()};
  for (const char* k : {"lobby.port=0", "relay.port=0", "ping.port=0", "http.port=0", "rooms.max_players=1",
                        "rooms.min_players=1", "rooms.fill_seconds=0", "rooms.match_seconds=600", "rooms.stages=[0]"}) {
    argv.push_back("--set");
    argv.push_back(k);
  }
  ChildProcess server(argv, {}, (dir / "server.log").string());
  nlohmann::json ready = WaitReady(dir / "ready.json");
  if (ready.is_null()) {
    state.SkipWithError("the server did not start");
    for (auto _ : state) {}
    return;
  }
  const std::string http = "http://127.0.0.1:" + std::to_string(ready["http"].get<int>());
  ConfigSettings::VERSION_CHECK_URL = http + "/update";
  ConfigSettings::REPORT_URL = http + "/report";
  ConfigSettings::GAME_SVR_PORT = ready["lobby"].get<int>();
  ConfigSettings::RELAY_SVR_PORT = ready["relay"].get<int>();
  ConfigSettings::PING_PORT = ready["ping"].get<int>();

  DataDirs dirs = DataDirs::Resolve((dir / "client").string());
  std::string error;
  dirs.Create(error);
  DataDirs::Set(dirs);
  Resources::SetRoot(BP_SOURCE_DIR "/assets");
  RegisterGameComponents();

  std::vector<double> samples;
  double idleCorePct = 0;
  {
    HeadlessBackend backend;
    Engine engine;
    FrameLoop::SetBackend(&backend);
    PlatformServices services(dirs, true);
    GameMain::ForgetQuit();
    GameMain::instance();
    SceneManager::LoadScene("LoginScene");
    std::ostringstream out, err;
    ScriptRunner runner(out, err);
    runner.SetRealTime(true);
    int joined = runner.Run(
        "wait-object nameInput 30\ntype nameInput bench\ntype pwdInput bench-Secret-1\ntype ipInput 127.0.0.1\n"
        "click btnLogin\nwait-scene MainScene 60\nwait-object btnJoin 30\nwait 2\nclick btnJoin\n"
        "wait-scene GameScene 60\nwait 3\n",
        "join");
    if (joined != 0 || SteppedByte() < 0) {
      state.SkipWithError(("the match did not start: " + err.str()).c_str());
      for (auto _ : state) {}
      FrameLoop::SetBackend(nullptr);
      return;
    }

    // The finger: an input event at a random moment, handed to the loop as the window's
    // event queue would (the loop takes it when it next looks, and is woken for it).
    std::atomic<bool> pending{false};
    std::atomic<bool> done{false};
    std::atomic<Clock::rep> pressedAt{0};
    std::thread finger([&] {
      std::mt19937 rng(7);
      std::uniform_int_distribution<int> gap(150, 350);
      while (!done) {
        std::this_thread::sleep_for(std::chrono::milliseconds(gap(rng)));
        if (pending) continue;
        pressedAt = Clock::now().time_since_epoch().count();
        pending = true;
        FrameLoop::Wake();
      }
    });

    for (auto _ : state) {
      bool down = false;
      bool measuring = false;
      int target = -1;
      Clock::time_point t0;
      auto last = Clock::now();
      while (static_cast<int>(samples.size()) < kSamples) {
        if (pending && !measuring) {
          down = !down;
          Input::QueueKey('d', down);
          t0 = Clock::time_point(Clock::duration(pressedAt.load()));
          measuring = true;
          target = -1;
        }
        auto now = Clock::now();
        FrameLoop::RunFrame(std::chrono::duration<float>(now - last).count());
        last = now;
        if (measuring) {
          if (target < 0) target = CUIController::b.b;
          if (SteppedByte() == target) {
            samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            measuring = false;
            pending = false;
          }
        }
        FrameLoop::WaitForNextFrame();
      }
    }
    done = true;
    finger.join();
    // Quiet: nobody presses anything.
    double cpu0 = ProcessCpuSeconds();
    auto idleStart = Clock::now(), last = idleStart;
    while (Clock::now() - idleStart < std::chrono::seconds(3)) {
      auto now = Clock::now();
      FrameLoop::RunFrame(std::chrono::duration<float>(now - last).count());
      last = now;
      FrameLoop::WaitForNextFrame();
    }
    idleCorePct =
        100.0 * (ProcessCpuSeconds() - cpu0) / std::chrono::duration<double>(Clock::now() - idleStart).count();
    FrameLoop::SetBackend(nullptr);
  }
  ConfigSettings::Reset();
  state.counters["median_ms"] = Percentile(samples, 0.5);
  state.counters["p90_ms"] = Percentile(samples, 0.9);
  state.counters["p99_ms"] = Percentile(samples, 0.99);
  state.counters["idle_core_pct"] = idleCorePct;
  state.counters["samples"] = static_cast<double>(samples.size());
  server.Stop();
  fs::remove_all(dir);
}
BENCHMARK(BM_KeyToDrawnFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
