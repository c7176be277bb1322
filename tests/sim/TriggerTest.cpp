// Trigger boxes: who they act on, when, and what they do.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "players/AtkDataMgr.h"
#include "sim/BoxRandomItem.h"
#include "sim/Broadcaster.h"
#include "sim/TriggerBoxBase.h"
#include "tests/sim/LevelFixture.h"

namespace {

// A score box at the origin.
struct ScoreBox : Level {
  Box* score = Add({BOX_TYPE::triggerScore, {0.0f, 0.0f}});
};

TEST(TriggerTest, OnlyTheFirstPlayerInSlotOrderIsActedOnInAStep) {
  ScoreBox level;
  // Both players stand 0.5 from the centre, so neither is nearer and the slot alone decides who
  // scores.
  PlayerBox* first = level.Player({0.5f, 0.0f});
  level.Player({-0.5f, 0.0f});
  RunHooks(*level.score);
  EXPECT_EQ(level.rule->scorers, (std::vector<int>{0}));
  // Once the first has gone, the second, still in reach, scores.
  first->pos = {5.0f, 0.0f};
  RunHooks(*level.score);
  EXPECT_EQ(level.rule->scorers, (std::vector<int>{0, 1}));
}

TEST(TriggerTest, CentreDistanceMustBeBelowOne) {
  struct Case {
    // Reach is a circle with its rim left out, not a square: (0.7, 0.7) is about 0.99 away and
    // counts, (0.75, 0.75) is about 1.06 away and does not, and exactly 1 is already too far.
    Vector2 offset;
    bool inReach;
  } cases[] = {
      {{1.0f, 0.0f}, false},  {{-1.0f, 0.0f}, false}, {{0.0f, 1.0f}, false},   {{0.99f, 0.0f}, true},
      {{0.0f, -0.99f}, true}, {{0.7f, 0.7f}, true},   {{0.75f, 0.75f}, false}, {{0.0f, 0.0f}, true},
  };
  for (const Case& c : cases) {
    ScoreBox level;
    level.Player(c.offset);
    RunHooks(*level.score);
    EXPECT_EQ(level.rule->scorers.size(), c.inReach ? 1u : 0u) << c.offset.x << "," << c.offset.y;
  }
}

// Every trigger kind acts on a player in the right place, and never on one who is hiding.
TEST(TriggerTest, EveryKindActsOnAVisiblePlayerAndNeverOnAHidingOne) {
  // Above a 1x1 box at the origin a standing player's centre is at 0.9; within reach of a
  // centre-distance trigger, at 0.5 beside it.
  const Vector2 onTop{0.0f, 0.9f};
  const Vector2 beside{0.5f, 0.0f};
  struct Case {
    const char* name;
    StoneSpec stone;
    Vector2 playerPos;
    // Tells whether the trigger had its effect. It gets the level and the box as well as the
    // player, because a score shows in the rule and a pressed plate in the box itself.
    std::function<bool(Level&, PlayerBox&, Box&)> acted;
  } cases[] = {
      {"score", {BOX_TYPE::triggerScore}, beside, [](Level& l, PlayerBox&, Box&) { return !l.rule->scorers.empty(); }},
      {"teleporter",
       {BOX_TYPE::triggerFlash, {}, 1, 1, 0, 0, {3.0f, 4.0f}},
       beside,
       [](Level&, PlayerBox& p, Box&) {
         return p.pos == Vector2{3.0f, 4.0f};
       }},
      {"teleporter to the origin",
       {BOX_TYPE::triggerFlash},
       beside,
       [](Level&, PlayerBox& p, Box&) {
         // The player starts at x 0.5, so standing at the origin proves that it was moved there.
         return p.pos == Vector2{0.0f, 0.0f};
       }},
      {"jump pad",
       {BOX_TYPE::triggerJump},
       onTop,
       [](Level&, PlayerBox& p, Box&) { return p.MainState() == PlayerStateType::jump; }},
      {"conveyor", {BOX_TYPE::transpot}, onTop, [](Level&, PlayerBox& p, Box&) { return p.pos.x != 0.0f; }},
      {"pick-up",
       {BOX_TYPE::randomItem, {}, 1, 1, 1},
       beside,
       [](Level&, PlayerBox& p, Box&) { return p.data->atkData == AtkDataMgr::instance().GetData(ATK_TYPE::ice); }},
      {"plate",
       {BOX_TYPE::broadcaster, {}, 1, 1, 9},
       onTop,
       [](Level&, PlayerBox&, Box& b) { return static_cast<Broadcaster&>(b).isBroadcast; }},
  };
  for (const Case& c : cases) {
    // The same spot is tried visible and hiding. The visible run proves that the box can act from
    // there; without it, a box that never acts would pass the hiding run.
    for (bool hiding : {false, true}) {
      Level level;
      Box* box = level.Add(c.stone);
      PlayerBox* p = level.Player(c.playerPos);
      if (hiding) p->stateMgr->ChangeState(PlayerStateType::hide);
      RunHooks(*box);
      EXPECT_EQ(c.acted(level, *p, *box), !hiding) << c.name << (hiding ? " (hiding)" : "");
    }
  }
}

TEST(TriggerTest, TopEdgePointsSpreadEvenlyAlongTheRaisedTopEdge) {
  struct Case {
    int width;
    // The counts fit 2.5 points per unit of width, rounded up: width 1 gives 2.5, so 3 points, and
    // width 3 gives 7.5, so 8.
    int points;
  } cases[] = {{1, 3}, {2, 5}, {3, 8}, {4, 10}};
  for (const Case& c : cases) {
    Level level;
    Box* conveyor = level.Add({BOX_TYPE::transpot, {0.0f, 0.0f}, c.width, 1});
    int n = TriggerBoxBase::TopEdgePointCount(conveyor->rwidth);
    EXPECT_EQ(n, c.points) << "width " << c.width;
    // A probe far smaller than the gaps finds each point and nothing between two points.
    Box probe({0.0f, 0.0f}, 0.001f, 0.001f, true, *level.world, STONE_DATA{});
    float left = -conveyor->rwidth;
    // rwidth is half the width, and n points leave n - 1 gaps. For width 2 that is 2 / 4 = 0.5,
    // with points at -1, -0.5, 0, 0.5 and 1. The probe's y of 0.6 is the box's top at 0.5 raised
    // by 0.1.
    float gap = (2.0f * conveyor->rwidth) / static_cast<float>(n - 1);
    for (int i = 0; i < n; ++i) {
      probe.pos = {left + gap * static_cast<float>(i), 0.6f};
      EXPECT_TRUE(TriggerBoxBase::TopEdgeTest(*conveyor, probe, n)) << "width " << c.width << " point " << i;
      probe.pos = {left + gap * (static_cast<float>(i) + 0.5f), 0.6f};
      if (i < n - 1) {
        EXPECT_FALSE(TriggerBoxBase::TopEdgeTest(*conveyor, probe, n)) << "width " << c.width << " gap " << i;
      }
    }
    // The probe is now 0.15 above the top edge, and its half height of 0.001 is too small to reach
    // back down to the points at 0.6.
    probe.pos = {0.0f, 0.65f};
    EXPECT_FALSE(TriggerBoxBase::TopEdgeTest(*conveyor, probe, n)) << "0.1 above the edge, not more";
  }
  // Beyond the int range the count does not wrap round to a small number.
  EXPECT_EQ(TriggerBoxBase::TopEdgePointCount(1e10f), INT32_MAX);
}

TEST(TriggerTest, ConveyorsShiftAStandingPlayerOncePerStep) {
  struct Case {
    const char* name;
    int firstIVal1;
    int secondIVal1;
    float perStep;
  } cases[] = {
      {"both right", 0, 0, 0.03f},
      {"both left", 1, 1, -0.03f},
      {"opposite: the first in level order carries", 1, 0, -0.03f},
  };
  for (const Case& c : cases) {
    Level level;
    level.Add({BOX_TYPE::transpot, {0.0f, -0.5f}, 1, 1, c.firstIVal1});
    // The two conveyors meet at x 0.5, right under the player, so it stands on both. Two that
    // agree must still give 0.03 and not 0.06, and two that disagree must not cancel out. Five
    // steps shift the player by 0.15 at most, which leaves it over both.
    level.Add({BOX_TYPE::transpot, {1.0f, -0.5f}, 1, 1, c.secondIVal1});
    PlayerBox* p = level.Player({0.5f, 0.4f});
    for (int i = 0; i < 5; ++i) {
      float x = p->pos.x;
      level.Frame({0});
      EXPECT_NEAR(p->pos.x - x, c.perStep, 1e-5f) << c.name << " step " << i;
      EXPECT_EQ(p->speed.x, 0.0f) << c.name << ": only the position changes";
    }
  }
}

TEST(TriggerTest, AJumpPadIsSolidAndSendsAPlayerLandingOnItIntoJump) {
  Level level;
  Box* pad = level.Add({BOX_TYPE::triggerJump, {0.0f, 0.0f}});
  // The pad's top is at 0.5 and a player resting on it has its centre at 0.9, so at 0.85 it is
  // sunk in by 0.05; with the downward speed this counts as a landing.
  PlayerBox* p = level.Player({0.0f, 0.85f});
  p->speed.y = -1.0f;
  level.Step();
  EXPECT_TRUE(pad->enable);
  EXPECT_TRUE(p->hitBottom) << "it landed on the pad";
  EXPECT_EQ(p->MainState(), PlayerStateType::jump);
  // A single entry also shows that the jump state was entered once, not again later in the step.
  EXPECT_EQ(level.host.sounds, (std::vector<std::string>{"jump"}));
  EXPECT_GT(p->speed.y, 0.0f) << "the jump's kick acts in the same step";
}

TEST(TriggerTest, APickUpRestsFiveHundredStepsAfterItIsTaken) {
  Level level;
  level.Floor();
  auto* item = level.Add<BoxRandomItem>({BOX_TYPE::randomItem, {0.0f, 0.4f}, 1, 1, 1});
  PlayerBox* players[] = {level.Player({0.0f, 0.4f}), level.Player({0.2f, 0.4f})};
  auto normal = AtkDataMgr::instance().GetData(ATK_TYPE::normal);
  auto ice = AtkDataMgr::instance().GetData(ATK_TYPE::ice);
  std::vector<std::pair<int, int>> taken;  // (step, slot)
  for (int step = 1; step <= 1001; ++step) {
    // Both go back to the normal attack before each frame, so holding ice afterwards means that
    // the item was taken in this very step.
    for (PlayerBox* p : players) p->data->atkData = normal;
    level.Frame({0, 0});
    for (PlayerBox* p : players) {
      if (p->data->atkData == ice) taken.emplace_back(step, p->id);
    }
    // The rest already loses one step in the step of the pick-up, so after step s it stands at 500
    // - s: 499 after step 1 and 0 after step 500. The item can then be taken again in step 501.
    if (step == 1) {
      EXPECT_EQ(item->GetTime(), 499) << "right after the pick-up step";
    }
    if (step == 500) {
      EXPECT_EQ(item->GetTime(), 0);
    }
  }
  // Both players stay within reach throughout, yet slot 0 takes the item each time, and slot 1
  // gets nothing while the item rests.
  EXPECT_EQ(taken, (std::vector<std::pair<int, int>>{{1, 0}, {501, 0}, {1001, 0}}));
  EXPECT_FALSE(item->IsDie());
}

}  // namespace
