// The match rule: the clock, the red-light schedule and who it punishes, ranks and the
// battle-event reports, all through a recording host.
#include <climits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "bus/JMsg.h"
#include "net/wire/proto/RoomDataType.pb.h"
#include "players/GameRuleStop.h"
#include "players/PlayerBox.h"
#include "sim/JStone.h"
#include "sim/World.h"
#include "tests/sim/RecordingHost.h"

namespace {

jproto::RoomInfoNotify Room(int randIdx, int iVal1, int iVal2, int matchTimeMax, int playerCount = 2) {
  jproto::RoomInfoNotify room;
  room.set_randidx(randIdx);
  room.set_ival1(iVal1);
  room.set_ival2(iVal2);
  room.set_matchtimemax(matchTimeMax);
  room.set_playercount(playerCount);
  return room;
}

// A world on a long floor with the room's rule; the players start hidden, as in a match.
class RuleFixture : public ::testing::Test {
 protected:
  void Build(const jproto::RoomInfoNotify& r) {
    room = r;
    world = std::make_unique<World>(room, host, WorldContext::Process());
    host.world = world.get();
    JStone floor;
    floor.width = 40;
    floor.height = 1;
    floor.pos = {0.0f, -3.0f};
    world->AddStaticBox(floor);
    JStone birth;
    birth.data.boxType = BOX_TYPE::birthPoint;
    birth.pos = {-5.0f, -2.0f};
    world->AddStaticBox(birth);
    for (int i = 0; i < room.playercount(); ++i) world->AddPlayerBox(i);
  }

  GameRuleStop& rule() { return static_cast<GameRuleStop&>(*world->rule); }
  PlayerBox& player(int id) { return *world->Player(id); }

  // One frame as the match host plays it: every player's byte, the step, then the actions
  // the step queued for the main thread.
  void Step(std::vector<uint8_t> frame) {
    for (int i = 0; i < world->PlayerCount(); ++i) player(i).Action(frame[static_cast<size_t>(i)]);
    world->Update(0.02f);
    host.RunActions();
  }
  void Steps(int n, std::vector<uint8_t> frame) {
    for (int i = 0; i < n; ++i) Step(frame);
  }

  RecordingHost host;
  jproto::RoomInfoNotify room;
  std::unique_ptr<World> world;
  std::vector<int>& redLightSteps = host.redLightSteps;
};

TEST_F(RuleFixture, ClockRunsDownAndReportsTimeOverForTheLocalPlayer) {
  host.playerId = 1;
  Build(Room(1, 20, 30, 120));
  EXPECT_EQ(host.redLightViewsOpened, 1);
  EXPECT_EQ(world->rule->GetFrameCount(), 3600);
  Step({0, 0});
  EXPECT_EQ(world->rule->GetFrameCount(), 3599);
  Steps(3598, {0, 0});
  EXPECT_FALSE(rule().isOver);
  EXPECT_TRUE(host.reports.empty());
  Step({0, 0});
  EXPECT_TRUE(rule().isOver);
  ASSERT_EQ(host.reports.size(), 1u);
  EXPECT_EQ(host.reports[0], (BattleReport{BATTLE_EVENT::TimeOver, 1, 3600, 0}));
  Steps(5, {0, 0});
  EXPECT_EQ(world->rule->GetFrameCount(), 0);
  EXPECT_EQ(host.reports.size(), 1u);
}

TEST_F(RuleFixture, TimeOverWithoutAValidLocalSlotReportsNothing) {
  for (int id : {-1, 2}) {
    host = RecordingHost{};
    host.playerId = id;
    Build(Room(1, 0, 0, 1));
    Steps(30, {0, 0});
    EXPECT_TRUE(rule().isOver) << id;
    EXPECT_TRUE(host.reports.empty()) << id;
    TearDown();
  }
}

TEST_F(RuleFixture, DebugHostNeverEndsByTime) {
  host.debug = true;
  Build(Room(1, 0, 0, 1));
  Steps(40, {0, 0});
  EXPECT_FALSE(rule().isOver);
  EXPECT_EQ(world->rule->GetFrameCount(), -10);
  EXPECT_TRUE(host.reports.empty());
}

TEST_F(RuleFixture, RedLightSchedule) {
  struct Case {
    const char* name;
    int randIdx, iVal1, iVal2, matchTimeMax;
    std::vector<int> steps;
  };
  const Case cases[] = {
      // Entry 980: an interval of 29 s, 870 steps.
      {"debug room", 1, 20, 30, 120, {870, 1740, 2610, 3480}},
      {"fixed 25 s", 7, 25, 25, 120, {750, 1500, 2250, 3000}},
      // A strike due at 0 comes in the step that ends the match.
      {"strike at the end", 3, 10, 10, 20, {300, 600}},
      {"interval 0 never strikes", 1, 0, 0, 10, {}},
      {"negative interval never strikes", 1, -5, -5, 10, {}},
  };
  for (const Case& c : cases) {
    redLightSteps.clear();
    host = RecordingHost{};
    Build(Room(c.randIdx, c.iVal1, c.iVal2, c.matchTimeMax));
    Steps(c.matchTimeMax * 30 + 5, {0, 0});
    EXPECT_EQ(redLightSteps, c.steps) << c.name;
    TearDown();
  }
}

TEST_F(RuleFixture, RedLightSparesOnlyTheShowPose) {
  Build(Room(0, 1, 1, 120, 3));
  // Step 1 brings everyone into play; players 0 and 1 walk right, then player 0 holds the
  // pose while player 1 walks on; player 2 jumps at the strike (step 30).
  Step({0, 0, 0});
  Steps(10, {0x02, 0x02, 0});
  Steps(18, {0x10, 0x02, 0});
  Vector2 birth = world->birthPos;
  Vector2 showPos = player(0).pos;
  Step({0x10, 0x02, 0x04});
  EXPECT_EQ(redLightSteps, std::vector<int>{30});
  EXPECT_EQ(player(0).MainState(), PlayerStateType::show);
  EXPECT_GT(player(0).pos.x, birth.x + 0.2f);
  EXPECT_EQ(player(0).pos.x, showPos.x);
  for (int id : {1, 2}) {
    EXPECT_EQ(player(id).pos.x, birth.x) << id;
    EXPECT_EQ(player(id).pos.y, birth.y) << id;
  }
}

TEST_F(RuleFixture, IgnoredRedLightIsSentButMovesNobody) {
  host.ignoreRedLight = true;
  Build(Room(0, 1, 1, 120));
  Step({0, 0});
  Steps(29, {0x02, 0x02});
  EXPECT_EQ(redLightSteps, std::vector<int>{30});
  EXPECT_GT(player(0).pos.x, world->birthPos.x + 1.0f);
  EXPECT_GT(player(1).pos.x, world->birthPos.x + 1.0f);
}

TEST_F(RuleFixture, RanksFollowScoringOrderAndAreReported) {
  Build(Room(1, 20, 30, 120, 3));
  Steps(3, {0, 0, 0});
  player(2).GetScore();
  player(0).GetScore();
  player(2).GetScore();  // a second score of the same player changes nothing
  EXPECT_EQ(player(2).rank, 1);
  EXPECT_EQ(player(0).rank, 2);
  EXPECT_EQ(player(1).rank, 0);
  EXPECT_EQ(player(2).MainState(), PlayerStateType::win);
  EXPECT_EQ(player(0).MainState(), PlayerStateType::win);
  host.Collect();
  EXPECT_EQ(host.reports,
            (std::vector<BattleReport>{{BATTLE_EVENT::GetScore, 2, 3, 0}, {BATTLE_EVENT::GetScore, 0, 3, 0}}));
  // Scoring still counts once the match time is over.
  rule().isOver = true;
  player(1).GetScore();
  EXPECT_EQ(player(1).rank, 3);
}

TEST_F(RuleFixture, OtherEventsReportNothing) {
  Build(Room(1, 20, 30, 120));
  world->rule->SendEvent(&player(0), BATTLE_EVENT::None, 7);
  host.Collect();
  EXPECT_TRUE(host.reports.empty());
  EXPECT_EQ(player(0).rank, 0);
}

TEST_F(RuleFixture, RoomDataAtTheEdgeWraps) {
  // 2^31 - 1 seconds times 30 frames wraps to -30 in 32 bits: the match ends at once.
  Build(Room(1, INT32_MIN, INT32_MAX, INT32_MAX));
  EXPECT_EQ(world->rule->GetFrameCount(), -30);
  Step({0, 0});
  EXPECT_TRUE(rule().isOver);
}

}  // namespace
