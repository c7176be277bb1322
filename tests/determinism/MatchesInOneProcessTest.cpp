// Two matches in one process on the game's process-wide bus and attack records: the second
// must play exactly as a match in a fresh process does, whatever the first spent. The player
// of slot 0 fires whenever its record lets it (held in the attack sub-state with D down), so
// the records' counters decide where bullets appear.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ReplayHost.h"
#include "base/FileReader.h"
#include "net/wire/proto/RoomDataType.pb.h"
#include "players/PlayerBox.h"
#include "players/PlayerSubStateMgr.h"
#include "sim/Config.h"
#include "sim/FreshWorldContext.h"
#include "sim/World.h"
#include "sim/WorldDigest.h"
#include "sim/level/LevelLoader.h"

namespace {

constexpr uint8_t kCatch = 0x08;

// Plays the first `count` frames of `frames` on stage 0; from frame `fireFrom` on, player 0
// fires. Returns the dump of every step, each followed by its digest.
std::string Match(WorldContext context, const std::vector<uint8_t>& frames, size_t count, size_t fireFrom) {
  auto level = LevelLoader::Load(std::string(BP_SOURCE_DIR) + "/assets/stage/stage_0.json");
  EXPECT_TRUE(level);
  if (!level) return {};
  jproto::RoomInfoNotify room;
  room.set_randidx(1);
  room.set_ival1(20);
  room.set_ival2(30);
  room.set_matchtimemax(120);
  room.set_playercount(1);
  ReplayHost host(0, false, false);
  World world(room, host, context);
  for (const JStone& stone : level->stones) world.AddStaticBox(stone);
  world.AddPlayerBox(0);
  host.Dispatch(world);
  std::string dump;
  for (size_t i = 0; i < count && i < frames.size(); ++i) {
    PlayerBox& p = *world.Player(0);
    uint8_t b = frames[i];
    if (i >= fireFrom) {
      p.subStateMgr->ChangeState(PlayerSubStateType::atk);
      b = static_cast<uint8_t>(b | kCatch);
    }
    p.Action(b);
    world.Update(Config::GAME_STEP_TIME);
    host.Dispatch(world);
    WorldDigest::AppendDump(world, dump);
    dump += std::to_string(WorldDigest::Compute(world).digest) + "\n";
    world.ReleaseRetired();
  }
  return dump;
}

TEST(MatchesInOneProcess, TheSecondMatchPlaysAsInAFreshProcess) {
  std::string text;
  std::string why;
  ASSERT_TRUE(FileReader::ReadAll(std::string(BP_SOURCE_DIR) + "/tests/data/stage/stage_0.frames", 1u << 20, text, why))
      << why;
  std::vector<uint8_t> frames(text.begin(), text.end());
  ASSERT_GT(frames.size(), 300u);

  FreshWorldContext freshProcess;
  const std::string fresh = Match(freshProcess, frames, frames.size(), 60);
  ASSERT_NE(fresh.find(" bullet "), std::string::npos) << "the player fires in this match";

  // The first match ends a few steps after a shot: its records are mid cool-down with a
  // load partly spent.
  Match(WorldContext::Process(), frames, 75, 60);
  const std::string second = Match(WorldContext::Process(), frames, frames.size(), 60);
  EXPECT_TRUE(second == fresh) << "the second match in the process differs from a fresh process's";
}

TEST(MatchesInOneProcess, TwoWorldsWithContextsOfTheirOwnShareNoCoolDowns) {
  std::string text;
  std::string why;
  ASSERT_TRUE(FileReader::ReadAll(std::string(BP_SOURCE_DIR) + "/tests/data/stage/stage_0.frames", 1u << 20, text, why))
      << why;
  std::vector<uint8_t> frames(text.begin(), text.end());
  FreshWorldContext a;
  FreshWorldContext b;
  // The same match twice, each on its own records: equal dumps, and neither record moved the
  // process-wide one.
  ATK_DATA processNormal = *WorldContext::Process().atkData.GetData(ATK_TYPE::normal);
  EXPECT_EQ(Match(a, frames, 200, 60), Match(b, frames, 200, 60));
  const ATK_DATA& after = *WorldContext::Process().atkData.GetData(ATK_TYPE::normal);
  EXPECT_EQ(after.bulletCount, processNormal.bulletCount);
  EXPECT_EQ(after.curCdTime, processNormal.curCdTime);
}

}  // namespace
