// The first level is finishable by holding right and jump from the birth point, which the
// end-to-end script relies on (it holds d and w and waits): the world alone, on a constant
// stream of 0x06, scores at a fixed step, beside an idle second player too.
#include <gtest/gtest.h>

#include "engine/scene/Resources.h"
#include "match/GameMono.h"
#include "players/PlayerBox.h"
#include "sim/World.h"
#include "sim/level/LevelLoader.h"
#include "tests/sim/RecordingHost.h"

namespace {
TEST(StageFinish, HoldingRightAndJumpScoresOnTheFirstLevel) {
  struct Case {
    const char* name;
    std::vector<uint8_t> frame;
    int scoredAt;
  };
  const Case cases[] = {
      {"alone", {0x06}, 358},
      {"beside an idle second player", {0x06, 0x00}, 363},
  };
  auto level = LevelLoader::Load(std::string(BP_SOURCE_DIR) + "/assets/stage/stage_0.json");
  ASSERT_TRUE(level);
  for (const Case& c : cases) {
    RecordingHost host;
    host.ignoreRedLight = true;
    jproto::RoomInfoNotify room = GameMono::DebugRoom();
    room.set_playercount(static_cast<int>(c.frame.size()));
    World world(room, host, WorldContext::Process());
    host.world = &world;
    for (const auto& stone : level->stones) world.AddStaticBox(stone);
    for (int id = 0; id < room.playercount(); ++id) world.AddPlayerBox(id);
    int scoredAt = -1;
    for (int step = 0; step < 2000 && scoredAt < 0; ++step) {
      for (size_t i = 0; i < c.frame.size(); ++i) world.Player(static_cast<int>(i))->Action(c.frame[i]);
      world.Update(0.02f);
      host.RunActions();
      world.ReleaseRetired();
      for (const auto& r : host.reports)
        if (r.gEvent == BATTLE_EVENT::GetScore && r.playerIdx == 0) scoredAt = r.timeIdx;
    }
    EXPECT_EQ(scoredAt, c.scoredAt) << c.name;
  }
}
}  // namespace
