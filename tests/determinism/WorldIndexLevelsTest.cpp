// Every bundled level, with its committed frame stream and with the long random stream of the
// determinism checks, stepped with the world's index and with its full walk: every box must
// hold the same bits after every step, including what the dump does not show (acceleration
// and the four hit flags), and the index must never have been out of date when asked.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ReplayHost.h"
#include "base/FileReader.h"
#include "net/wire/proto/RoomDataType.pb.h"
#include "players/AtkData.h"
#include "players/PlayerBox.h"
#include "sim/Config.h"
#include "sim/FreshWorldContext.h"
#include "sim/World.h"
#include "sim/level/LevelLoader.h"
#include "tests/determinism/RandomFrameStream.h"
#include "tests/sim/BoxBits.h"

namespace {

struct Run {
  std::vector<WorldBits> steps;
  int repairs = 0;
};

// Plays the frames as the replay command does (the same host, the same setup order).
Run Play(const LevelData& level, const jproto::RoomInfoNotify& room, const std::vector<uint8_t>& frames,
         int localPlayer, bool fullWalk) {
  // A bus and attack records of the run's own: no run sees another's signals or cool-downs.
  FreshWorldContext context;
  ReplayHost host(localPlayer, false, false);
  World world(room, host, context);
  world.useFullWalk = fullWalk;
  world.checkIndex = !fullWalk;
  for (const JStone& stone : level.stones) world.AddStaticBox(stone);
  for (int id = 0; id < room.playercount(); ++id) world.AddPlayerBox(id);
  host.Dispatch(world);
  Run run;
  const size_t n = static_cast<size_t>(room.playercount());
  Box::ViewOp op;
  for (size_t at = 0; at + n <= frames.size(); at += n) {
    for (size_t slot = 0; slot < n; ++slot) world.Player(static_cast<int>(slot))->Action(frames[at + slot]);
    world.Update(Config::GAME_STEP_TIME);
    host.Dispatch(world);
    host.TakeEvents();
    run.steps.push_back(TakeBits(world));
    for (Box* box : world.alllist()) {
      while (box->TakeOp(op)) {}
    }
    world.ReleaseRetired();
  }
  run.repairs = world.indexRepairs;
  return run;
}

jproto::RoomInfoNotify Room(int randIdx, int matchTimeMax, int players) {
  jproto::RoomInfoNotify room;
  room.set_randidx(randIdx);
  room.set_ival1(20);
  room.set_ival2(30);
  room.set_matchtimemax(matchTimeMax);
  room.set_playercount(players);
  return room;
}

void ExpectSame(const std::string& name, const LevelData& level, const jproto::RoomInfoNotify& room,
                const std::vector<uint8_t>& frames, int localPlayer) {
  Run indexed = Play(level, room, frames, localPlayer, false);
  Run walked = Play(level, room, frames, localPlayer, true);
  ASSERT_FALSE(walked.steps.empty()) << name;
  EXPECT_EQ(FirstDifference(indexed.steps, walked.steps), "") << name;
  EXPECT_EQ(indexed.repairs, 0) << name << ": the index was out of date when asked";
}

TEST(WorldIndexLevelsTest, EveryBundledLevelStepsTheSameBitsWithTheIndexAsWithTheWalk) {
  const std::string root = BP_SOURCE_DIR;
  int played = 0;
  // The same cases, rooms and seeds as the determinism scripts.
  for (uint64_t n = 0;; ++n) {
    std::string name = "stage_" + std::to_string(n);
    std::string path = root + "/assets/stage/" + name + ".json";
    if (!std::filesystem::exists(path)) break;
    auto level = LevelLoader::Load(path);
    ASSERT_TRUE(level) << path;
    std::string script;
    std::string why;
    ASSERT_TRUE(
        FileReader::ReadAll(root + "/tests/data/stage/" + name + ".frames", FileReader::kFramesLimit, script, why))
        << name << " has no committed frame stream: " << why;
    std::vector<uint8_t> scriptBytes(script.begin(), script.end());
    ExpectSame(name + ".script", *level, Room(1, 120, 1), scriptBytes, 0);
    ExpectSame(name + ".random", *level, Room(7, 90, 4), random_frames::Make(4, 3000, n + 1, scriptBytes), 2);
    ++played;
  }
  EXPECT_GT(played, 0) << "no bundled level found";
}

}  // namespace
