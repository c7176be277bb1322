// The cost of one world step with the world's index against the full walk of every box, in
// one run; a level of 3,000 shooters; the removal of many dead bullets in one step; and the
// longest catch-up run the relay client makes (101 frames at once).
//
//   build/bench/sim/bp_bench_sim
//   build/bench/sim/bp_bench_sim --benchmark_filter=index   (the index only: the walk is slow)
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/Log.h"
#include "net/wire/proto/RoomDataType.pb.h"
#include "players/GameRuleTest.h"
#include "players/PlayerBox.h"
#include "sim/BulletBox.h"
#include "sim/Config.h"
#include "sim/World.h"
#include "sim/WorldDigest.h"
#include "sim/level/LevelLoader.h"
#include "tests/sim/RecordingHost.h"

namespace {

// xorshift: the same inputs on every run.
struct Rng {
  uint32_t s = 2463534242u;
  uint32_t Next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
};

JStone Stone(BOX_TYPE type, Vector2 pos, int width, int height, int iVal1 = 0) {
  JStone s;
  s.data.boxType = type;
  s.data.iVal1 = iVal1;
  s.width = width;
  s.height = height;
  s.pos = pos;
  return s;
}

// A level of `count` stones spread as a level is, not piled: rows of platforms 2 wide with
// gaps, 3 apart, as wide as they are tall in stones times four, around the birth point; a
// conveyor, a jump pad or a score box here and there, and a shooter every 50 stones.
std::vector<JStone> MakeLevel(int count) {
  std::vector<JStone> stones;
  stones.push_back(Stone(BOX_TYPE::birthPoint, {0.0f, -2.0f}, 1, 1));
  int perRow = static_cast<int>(std::sqrt(static_cast<float>(count) * 4.0f));
  if (perRow < 30) perRow = 30;
  float x0 = -static_cast<float>(perRow) * 1.5f;
  for (int i = 0; static_cast<int>(stones.size()) < count; ++i) {
    int row = i / perRow, col = i % perRow;
    // Every other row shifted by half a step, so that the level has no straight shafts.
    float x = x0 + static_cast<float>(col) * 3.0f + static_cast<float>(row % 2) * 1.5f;
    float y = -3.0f + static_cast<float>(row) * 3.0f;
    BOX_TYPE type = BOX_TYPE::stone;
    int iVal1 = 0;
    switch (i % 50) {
      case 7: type = BOX_TYPE::transpot; break;
      case 19: type = BOX_TYPE::triggerJump; break;
      case 31: type = BOX_TYPE::triggerScore; break;
      case 43:
        type = BOX_TYPE::shooter2left;
        iVal1 = (i / 50) % 2;
        break;
      default: break;
    }
    stones.push_back(Stone(type, {x, y}, 2, 1, iVal1));
  }
  return stones;
}

// 3,000 shooters filling the world's bounds, 60 rows of 50, each firing right at the next one
// in its row; the last of a row fires out of the world.
std::vector<JStone> MakeShooterLevel() {
  std::vector<JStone> stones;
  stones.push_back(Stone(BOX_TYPE::birthPoint, {0.0f, -2.0f}, 1, 1));
  for (int row = 0; row < 60; ++row) {
    for (int col = 0; col < 50; ++col) {
      Vector2 pos{-39.2f + static_cast<float>(col) * 1.6f, -9.5f + static_cast<float>(row) * 0.83f};
      stones.push_back(Stone(BOX_TYPE::shooter2right, pos, 1, 1, 0));
    }
  }
  return stones;
}

jproto::RoomInfoNotify Room(int players) {
  jproto::RoomInfoNotify room;
  room.set_randidx(1);
  room.set_ival1(20);
  room.set_ival2(30);
  room.set_matchtimemax(120);
  room.set_playercount(players);
  return room;
}

// A world as the match host holds it, fed random inputs that a player would make.
struct Match {
  Match(const std::vector<JStone>& stones, int players, bool fullWalk)
      : room(Room(players)), world(room, host, WorldContext::Process()) {
    host.world = &world;
    world.useFullWalk = fullWalk;
    host.ignoreRedLight = true;
    host.debug = true;  // no end by time however long the run
    for (const JStone& s : stones) world.AddStaticBox(s);
    for (int id = 0; id < players; ++id) world.AddPlayerBox(id);
    host.RunActions();
  }
  void Frame() {
    static const uint8_t inputs[] = {0x02, 0x02, 0x06, 0x01, 0x05, 0x08, 0x10, 0x00};
    for (int id = 0; id < world.PlayerCount(); ++id) {
      world.Player(id)->Action(inputs[rng.Next() % sizeof inputs]);
    }
    world.Update(Config::GAME_STEP_TIME);
  }
  // What the host does once per rendered frame: queued actions, view operations, and the
  // boxes the views have let go. Only players queue view operations here; draining every
  // box's queue would measure the views, not the world.
  void AfterFrame() {
    host.RunActions();
    Box::ViewOp op;
    for (auto& box : world.playerList) {
      while (box->TakeOp(op)) {}
    }
    world.ReleaseRetired();
  }
  size_t Boxes() const { return world.staticBoxList.size() + world.playerList.size(); }

  RecordingHost host;
  jproto::RoomInfoNotify room;
  World world;
  Rng rng;
};

// One frame (every player's byte, then the step) on a level of `stones` stones.
void WorldStep(benchmark::State& state, bool fullWalk, int players, int stones) {
  Match match(MakeLevel(stones), players, fullWalk);
  for (auto _ : state) {
    match.Frame();
    match.AfterFrame();
  }
  state.counters["boxes"] = static_cast<double>(match.Boxes());
}

// 3,000 shooters over whole firing cycles of 101 steps (set up with the index, then switched
// to the mode measured): all of them fire in the same step, and their bullets die together
// at the next shooter about 11 steps later. The volley step itself is timed apart.
void Shooters(benchmark::State& state, bool fullWalk) {
  Match match(MakeShooterLevel(), 2, false);
  const size_t fixed = match.Boxes();
  for (int i = 0; i < 50; ++i) {
    match.Frame();
    match.AfterFrame();
  }
  match.world.useFullWalk = fullWalk;
  size_t bullets = 0, steps = 0;
  double volleyTime = 0.0;
  int volleys = 0;
  for (auto _ : state) {
    size_t before = match.Boxes();
    auto t0 = std::chrono::steady_clock::now();
    match.Frame();
    auto t1 = std::chrono::steady_clock::now();
    if (match.Boxes() >= before + 1000) {
      volleyTime += std::chrono::duration<double, std::micro>(t1 - t0).count();
      ++volleys;
    }
    match.AfterFrame();
    bullets += match.Boxes() - fixed;
    ++steps;
  }
  state.counters["bullets_in_air"] = static_cast<double>(bullets) / static_cast<double>(steps);
  if (volleys > 0) state.counters["volley_step_us"] = volleyTime / volleys;
}

// The volley step alone: 100 steps untimed, then the step in which all 3,000 shooters fire.
void ShooterVolley(benchmark::State& state, bool fullWalk) {
  Match match(MakeShooterLevel(), 2, false);
  for (int i = 0; i < 100; ++i) {
    match.Frame();
    match.AfterFrame();
  }
  match.world.useFullWalk = fullWalk;
  for (auto _ : state) {
    match.Frame();
    state.PauseTiming();
    match.AfterFrame();
    match.world.useFullWalk = false;
    for (int i = 0; i < 100; ++i) {
      match.Frame();
      match.AfterFrame();
    }
    match.world.useFullWalk = fullWalk;
    state.ResumeTiming();
  }
}

// The step that takes `dead` boxes, killed in the previous step, out of a static list of 6,000
// stones followed by them and as many living ones (fired bullets sit at the end of the list,
// and half of a volley dies at once). Plain disabled boxes that do not move stand for the
// bullets, so that the step measures their removal and not their flight.
void DeadRemoval(benchmark::State& state, int dead) {
  Match match(MakeLevel(6000), 2, false);
  std::vector<Box*> extra;
  auto addExtra = [&] {
    extra.clear();
    for (int i = 0; i < 2 * dead; ++i) {
      // Spread over the level between its rows, as bullets are.
      Vector2 pos{-200.0f + static_cast<float>((i * 7) % 400), -1.5f + 3.0f * static_cast<float>(i % 37)};
      auto b = std::make_unique<Box>(pos, 0.25f, 0.25f, true, match.world, STONE_DATA{});
      b->enable = false;
      extra.push_back(match.world.AddStaticBox(std::move(b)));
    }
    match.host.RunActions();
  };
  for (auto _ : state) {
    state.PauseTiming();
    addExtra();
    for (int i = 0; i < 2 * dead; i += 2) extra[static_cast<size_t>(i)]->Destory();
    state.ResumeTiming();
    match.world.Update(Config::GAME_STEP_TIME);
    state.PauseTiming();
    // The living half goes too, outside the measurement, so every round starts alike.
    for (Box* b : extra) b->Destory();
    match.world.Update(Config::GAME_STEP_TIME);
    match.AfterFrame();
    state.ResumeTiming();
  }
  state.counters["dead"] = dead;
}

// For comparison, the removal the world made before: each dead box erased from the middle of
// the vector, which shifts the whole tail once per box. The same list shape as above.
void DeadRemovalEraseEach(benchmark::State& state, int dead) {
  RecordingHost host;
  World world(std::make_unique<GameRuleTest>(), host, WorldContext::Process());
  host.world = &world;
  std::vector<std::unique_ptr<Box>> list;
  for (auto _ : state) {
    state.PauseTiming();
    list.clear();
    for (int i = 0; i < 6000 + 2 * dead; ++i) {
      auto b = std::make_unique<Box>(Vector2{0.0f, 0.0f}, 0.25f, 0.25f, true, world, STONE_DATA{});
      b->isDie = i >= 6000 && (i - 6000) % 2 == 0;
      list.push_back(std::move(b));
    }
    std::vector<std::unique_ptr<Box>> retired;
    state.ResumeTiming();
    for (size_t i = 0; i < list.size();) {
      if (list[i]->isDie) {
        retired.push_back(std::move(list[i]));
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
      ++i;
    }
    benchmark::DoNotOptimize(list.data());
    state.PauseTiming();
    retired.clear();
    state.ResumeTiming();
  }
  state.counters["dead"] = dead;
}

// The largest bundled level (by stone count), two players, 101 frames stepped back to back
// as a catch-up run does, with the main-thread work after the run.
void CatchUp101(benchmark::State& state) {
  std::vector<JStone> largest;
  std::string name;
  for (int n = 0;; ++n) {
    std::string path = std::string(BP_SOURCE_DIR) + "/assets/stage/stage_" + std::to_string(n) + ".json";
    if (!std::filesystem::exists(path)) break;
    auto level = LevelLoader::Load(path);
    if (level && level->stones.size() > largest.size()) {
      largest = level->stones;
      name = "stage_" + std::to_string(n);
    }
  }
  if (largest.empty()) {
    state.SkipWithError("no bundled level");
    return;
  }
  Match match(largest, 2, false);
  for (auto _ : state) {
    for (int i = 0; i < 101; ++i) match.Frame();
    match.AfterFrame();
  }
  state.SetLabel(name + ", " + std::to_string(largest.size()) + " stones");
  state.SetItemsProcessed(state.iterations() * 101);
}

// The world digest against the step it follows, as a client pays for it: a digest every 30
// frames (the lobby's default interval), so its share of a step is its cost over 30 steps.
// The step is timed first over 300 frames of the same world, then the digest alone.
void DigestCost(benchmark::State& state, const std::vector<JStone>& stones, int players) {
  using Clock = std::chrono::steady_clock;
  Match match(stones, players, false);
  for (int i = 0; i < 100; ++i) {
    match.Frame();
    match.AfterFrame();
  }
  Clock::time_point t0 = Clock::now();
  for (int i = 0; i < 300; ++i) {
    match.Frame();
    match.AfterFrame();
  }
  const float stepUs = std::chrono::duration<float, std::micro>(Clock::now() - t0).count() / 300.0f;
  int64_t digests = 0;
  Clock::time_point t1 = Clock::now();
  for (auto _ : state) {
    benchmark::DoNotOptimize(WorldDigest::Compute(match.world));
    ++digests;
  }
  const float digestUs =
      std::chrono::duration<float, std::micro>(Clock::now() - t1).count() / static_cast<float>(digests);
  state.counters["step_us"] = stepUs;
  state.counters["boxes"] = static_cast<float>(match.Boxes());
  state.counters["share_at_30_pct"] = 100.0f * digestUs / (30.0f * stepUs);
}

void Register() {
  for (int stones : {50, 500, 5000, 50000}) {
    for (int players : {2, 8, 32}) {
      for (bool walk : {false, true}) {
        std::string name = std::string("BM_WorldStep/") + (walk ? "walk" : "index") +
                           "/players:" + std::to_string(players) + "/stones:" + std::to_string(stones);
        auto* b = benchmark::RegisterBenchmark(name.c_str(),
                                               [=](benchmark::State& s) { WorldStep(s, walk, players, stones); });
        b->Unit(benchmark::kMicrosecond);
        // One step of the walk over 50,000 stones takes seconds: one is enough to compare.
        if (walk && stones == 50000) b->Iterations(1);
      }
    }
  }
  for (bool walk : {false, true}) {
    std::string name = std::string("BM_Shooters/") + (walk ? "walk" : "index") + "/shooters:3000";
    benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s) { Shooters(s, walk); })
        ->Unit(benchmark::kMicrosecond)
        ->Iterations(walk ? 101 : 1010);
  }
  for (bool walk : {false, true}) {
    std::string name = std::string("BM_ShooterVolley/") + (walk ? "walk" : "index") + "/shooters:3000";
    benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s) { ShooterVolley(s, walk); })
        ->Unit(benchmark::kMicrosecond)
        ->Iterations(walk ? 5 : 40);
  }
  for (int dead : {0, 1000, 3000, 10000}) {
    std::string name = "BM_DeadRemoval/index/stones:6000/dead:" + std::to_string(dead);
    benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s) {
      DeadRemoval(s, dead);
    })->Unit(benchmark::kMicrosecond);
  }
  for (int dead : {1000, 3000, 10000}) {
    std::string name = "BM_DeadRemoval/erase_each_reference/stones:6000/dead:" + std::to_string(dead);
    benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s) {
      DeadRemovalEraseEach(s, dead);
    })->Unit(benchmark::kMicrosecond);
  }
  benchmark::RegisterBenchmark("BM_CatchUp101/index", CatchUp101)->Unit(benchmark::kMicrosecond);
  for (int n = 0;; ++n) {
    std::string path = std::string(BP_SOURCE_DIR) + "/assets/stage/stage_" + std::to_string(n) + ".json";
    if (!std::filesystem::exists(path)) break;
    auto level = LevelLoader::Load(path);
    if (!level) continue;
    std::string name = "BM_Digest/stage_" + std::to_string(n) + "/players:4";
    std::vector<JStone> stones = level->stones;
    benchmark::RegisterBenchmark(name.c_str(), [stones](benchmark::State& s) {
      DigestCost(s, stones, 4);
    })->Unit(benchmark::kMicrosecond);
  }
  for (int players : {2, 8}) {
    std::string name = "BM_Digest/stones:5000/players:" + std::to_string(players);
    benchmark::RegisterBenchmark(name.c_str(), [players](benchmark::State& s) {
      DigestCost(s, MakeLevel(5000), players);
    })->Unit(benchmark::kMicrosecond);
  }
}

}  // namespace

// The plate's bus signal writes a log line per change; a benchmark prints figures only.
int main(int argc, char** argv) {
  Log::SetEcho(false);
  Register();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
