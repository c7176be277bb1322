// The cost of one world step (players x boxes, with no spatial index) and of the longest
// catch-up run the relay client makes (101 frames at once).
//
//   build/bench/sim/bp_bench_sim
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sim/Config.h"
#include "sim/level/LevelLoader.h"
#include "base/Log.h"
#include "players/PlayerBox.h"
#include "tests/sim/RecordingHost.h"
#include "net/proto/RoomDataType.pb.h"
#include "sim/World.h"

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

// A level of `count` stones: a long floor in pieces with platforms above it, a conveyor,
// a jump pad or a score box here and there, and a shooter every 50 stones.
std::vector<JStone> MakeLevel(int count) {
  std::vector<JStone> stones;
  JStone birth;
  birth.data.boxType = BOX_TYPE::birthPoint;
  birth.pos = {0.0f, -2.0f};
  stones.push_back(birth);
  for (int i = 0; static_cast<int>(stones.size()) < count; ++i) {
    JStone s;
    s.width = 2;
    s.height = 1;
    float x = -30.0f + static_cast<float>(i % 30) * 2.0f;
    float y = -3.0f + static_cast<float>(i / 30) * 3.0f;
    s.pos = {x, y};
    switch (i % 50) {
      case 7: s.data.boxType = BOX_TYPE::transpot; break;
      case 19: s.data.boxType = BOX_TYPE::triggerJump; break;
      case 31: s.data.boxType = BOX_TYPE::triggerScore; break;
      case 43: s.data.boxType = BOX_TYPE::shooter2left; s.data.iVal1 = (i / 50) % 2; break;
      default: s.data.boxType = BOX_TYPE::stone; break;
    }
    stones.push_back(s);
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
  Match(const std::vector<JStone>& stones, int players) : room(Room(players)), world(room, host) {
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
  // boxes the views have let go.
  void AfterFrame() {
    host.RunActions();
    Box::ViewOp op;
    for (Box* box : world.alllist()) {
      while (box->TakeOp(op)) {
      }
    }
    world.ReleaseRetired();
  }

  RecordingHost host;
  jproto::RoomInfoNotify room;
  World world;
  Rng rng;
};

void BM_WorldUpdate(benchmark::State& state) {
  int players = static_cast<int>(state.range(0));
  int stones = static_cast<int>(state.range(1));
  Match match(MakeLevel(stones), players);
  match.host.ignoreRedLight = true;
  match.host.debug = true;  // no end by time however long the run
  for (auto _ : state) {
    match.Frame();
    match.AfterFrame();
  }
  state.counters["boxes"] = static_cast<double>(match.world.staticBoxList.size() + match.world.playerList.size());
}
BENCHMARK(BM_WorldUpdate)
    ->ArgNames({"players", "stones"})
    ->ArgsProduct({{2, 8, 32}, {50, 500, 5000}})
    ->Unit(benchmark::kMicrosecond);

// The largest bundled level (by stone count), two players, 101 frames stepped back to back
// as a catch-up run does, with the main-thread work after the run.
void BM_CatchUp101(benchmark::State& state) {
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
  Match match(largest, 2);
  match.host.debug = true;
  for (auto _ : state) {
    for (int i = 0; i < 101; ++i) match.Frame();
    match.AfterFrame();
  }
  state.SetLabel(name + ", " + std::to_string(largest.size()) + " stones");
  state.SetItemsProcessed(state.iterations() * 101);
}
BENCHMARK(BM_CatchUp101)->Unit(benchmark::kMicrosecond);

}  // namespace

// The plate's bus signal writes a log line per change; a benchmark prints figures only.
int main(int argc, char** argv) {
  Log::SetEcho(false);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
