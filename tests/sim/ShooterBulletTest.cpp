// Shooters fire on their own clock; bullets fly, test their path and hurt the first player.
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "players/AtkDataMgr.h"
#include "players/PlayerSubStateAtk.h"
#include "sim/BoxShooter.h"
#include "sim/BulletBox.h"
#include "tests/sim/LevelFixture.h"

namespace {

// Keeps the process-wide normal record as it was: a test that fires spends its shots.
struct NormalRecordGuard {
  // The record member is declared before the copy, so the pointer is already set when saved is
  // read from it. The body then clears both cool-downs and fills the bullets, giving a known start
  // whatever earlier tests fired.
  NormalRecordGuard() : record(AtkDataMgr::instance().GetData(ATK_TYPE::normal)), saved(*record) {
    record->curCdTime = 0;
    record->bulletCount = record->bulletCountMax;
    record->bulletCountCdTime = 0;
  }
  // Writes back exactly the three fields that the constructor changed, on the shared record
  // itself.
  ~NormalRecordGuard() {
    record->curCdTime = saved.curCdTime;
    record->bulletCount = saved.bulletCount;
    record->bulletCountCdTime = saved.bulletCountCdTime;
  }
  std::shared_ptr<ATK_DATA> record;
  ATK_DATA saved;
};

// Builds the bullet directly, without a shooter or caster, so a test controls its start and speed.
// The world owns it; the returned pointer is only borrowed.
BulletBox* Fire(Level& level, Vector2 pos, Vector2 speed) {
  auto bullet = std::make_unique<BulletBox>(pos, 0.25f, 0.25f, true, *level.world, STONE_DATA{});
  bullet->speed = speed;
  return static_cast<BulletBox*>(level.world->AddStaticBox(std::move(bullet)));
}

TEST(ShooterBulletTest, AShooterFiresOnItsHundredAndFirstStepAndEveryHundredAndOneAfter) {
  Level level;
  level.Add({BOX_TYPE::shooter2left, {0.0f, 10.0f}});
  level.host.Collect();
  // Drops whatever adding the shooter queued, so that growth of this list during the steps can be
  // read as a shot.
  level.host.actions.clear();
  std::vector<int> shots;
  // 303 is three times 101, so the last step is also the third shot.
  for (int step = 1; step <= 303; ++step) {
    size_t before = level.host.actions.size();
    level.Step();
    if (level.host.actions.size() > before) shots.push_back(step);
  }
  EXPECT_EQ(shots, (std::vector<int>{101, 202, 303}));
}

TEST(ShooterBulletTest, AShootersBulletFliesPointOneOTwoPerStepThroughItsShooter) {
  struct Case {
    int iVal1;
    float dir;
  } cases[] = {{1, -1.0f}, {0, 1.0f}};
  for (const Case& c : cases) {
    Level level;
    auto* shooter = level.Add<BoxShooter>({BOX_TYPE::shooter2right, {3.0f, 10.0f}, 1, 1, c.iVal1});
    // Winds the clock to just before a shot, so the next step fires and the test need not run a
    // hundred steps first.
    shooter->time = 100;
    level.Step();
    // The shooter is entry 0, and the bullet it fired was appended as entry 1.
    ASSERT_EQ(level.world->staticBoxList.size(), 2u);
    auto* bullet = dynamic_cast<BulletBox*>(level.world->staticBoxList[1].get());
    ASSERT_NE(bullet, nullptr);
    EXPECT_EQ(bullet->rwidth, 0.5f);
    EXPECT_EQ(bullet->rheight, 0.5f);
    EXPECT_EQ(bullet->pCaster, nullptr);
    EXPECT_EQ(bullet->atkData, AtkDataMgr::instance().GetData(ATK_TYPE::normal));
    EXPECT_EQ(bullet->lifeTime, 0) << "a shooter's bullet lives until it hits";
    EXPECT_EQ(bullet->speed, (Vector2{0.1f * c.dir, 0.0f})) << "its speed is not scaled by the record";
    // Fired in this step: its own move and the world's integration both ran.
    EXPECT_NEAR(bullet->pos.x, 3.0f + 0.102f * c.dir, 1e-5f);
    // With the first step this makes 21 moves of 0.102: 0.1 from the bullet's own move and 0.1 *
    // 0.02 = 0.002 from the world's integration. Starting at x = 3 and going right, it ends near
    // 5.142.
    for (int i = 0; i < 20; ++i) level.Step();
    EXPECT_FALSE(bullet->isDie) << "its own shooter never stops it";
    EXPECT_NEAR(bullet->pos.x, 3.0f + 21.0f * 0.102f * c.dir, 1e-4f);
    EXPECT_EQ(bullet->pos.y, 10.0f);
  }
}

// A bullet at the origin moving 1 unit to the right tests the points 0, 0.5 and 1.
TEST(ShooterBulletTest, WhatStopsABulletAndWhereItStops) {
  struct Case {
    const char* name;
    std::function<void(Level&, BulletBox&)> place;
    bool dies;
    float stopX;
  } cases[] = {
      {"nothing", [](Level&, BulletBox&) {}, false, 1.0f},
      {"a stone",
       [](Level& l, BulletBox&) {
         // One unit wide around 1.5, the stone begins at x = 1. The last tested point lies exactly
         // on its edge, and an edge counts as a hit.
         l.Add({BOX_TYPE::stone, {1.5f, 0.0f}});
       },
       true, 1.0f},
      {"a disabled score box",
       [](Level& l, BulletBox&) {
         l.Add({BOX_TYPE::triggerScore, {1.5f, 0.0f}});
       },
       true, 1.0f},
      {"a disabled plate",
       [](Level& l, BulletBox&) {
         // Centred at 1, the plate already begins at 0.5, so the middle point hits it and the
         // bullet stops there.
         l.Add({BOX_TYPE::broadcaster, {1.0f, 0.0f}});
       },
       true, 0.5f},
      {"a pick-up",
       [](Level& l, BulletBox&) {
         l.Add({BOX_TYPE::randomItem, {1.0f, 0.0f}});
       },
       false, 1.0f},
      {"a dead stone",
       [](Level& l, BulletBox&) {
         l.Add({BOX_TYPE::stone, {1.0f, 0.0f}})->Destory();
       },
       false, 1.0f},
      {"another bullet",
       [](Level& l, BulletBox&) {
         Fire(l, {0.5f, 0.0f}, {0.0f, 0.0f});
       },
       true, 0.5f},
      // The points 0 and 0.5 both lie in the player (x 0 to 0.6): the later one holds.
      {"a hiding player, at the last point inside it",
       [](Level& l, BulletBox&) {
         // A hiding player does not kill the bullet but does set its position, here at 0.5
         // although the path goes on to 1.
         l.Player({0.3f, 0.0f})->stateMgr->ChangeState(PlayerStateType::hide);
       },
       false, 0.5f},
      {"a hiding player in front of a stone",
       [](Level& l, BulletBox&) {
         // The player covers 0.5 but not 1. The search goes on past it, and the stone's edge at 1
         // decides both the death and the final position.
         l.Player({0.5f, 0.0f})->stateMgr->ChangeState(PlayerStateType::hide);
         l.Add({BOX_TYPE::stone, {1.5f, 0.0f}});
       },
       true, 1.0f},
      {"a player",
       [](Level& l, BulletBox&) {
         l.Player({0.5f, 0.0f});
       },
       true, 0.5f},
      {"the player it ignores",
       [](Level& l, BulletBox& b) {
         // Same place as in the previous case; being on the ignore list is the sole difference.
         b.AddIgnoreBox(l.Player({0.5f, 0.0f}));
       },
       false, 1.0f},
  };
  for (const Case& c : cases) {
    Level level;
    BulletBox* bullet = Fire(level, {0.0f, 0.0f}, {1.0f, 0.0f});
    c.place(level, *bullet);
    // Calls the hook alone instead of a whole step, so the world's integration adds nothing and
    // the position can be compared exactly.
    bullet->Upt();
    EXPECT_EQ(bullet->isDie, c.dies) << c.name;
    EXPECT_EQ(bullet->pos, (Vector2{c.stopX, 0.0f})) << c.name;
  }
}

TEST(ShooterBulletTest, ABulletStoppedByAnotherLeavesTheOtherFlying) {
  Level level;
  BulletBox* bullet = Fire(level, {0.0f, 0.0f}, {1.0f, 0.0f});
  BulletBox* other = Fire(level, {0.5f, 0.0f}, {0.0f, 0.0f});
  bullet->Upt();
  // The resting bullet tests its own point, 0.5, which is where the first one has just died. The
  // order of the two calls matters: the first must be dead by now.
  other->Upt();
  EXPECT_TRUE(bullet->isDie);
  EXPECT_FALSE(other->isDie) << "a dead bullet stops nobody";
}

TEST(ShooterBulletTest, AHitDealsTheBulletsRecordAndTheNormalOneWhenItHasNone) {
  struct Case {
    const char* name;
    std::shared_ptr<ATK_DATA> record;
    bool killed;
    int hp;
  } cases[] = {
      {"laid in the level, no record", nullptr, true, 100},
      {"normal", AtkDataMgr::instance().GetData(ATK_TYPE::normal), true, 100},
      {"ice", AtkDataMgr::instance().GetData(ATK_TYPE::ice), false, 70},
  };
  for (const Case& c : cases) {
    Level level;
    auto* bullet = level.Add<BulletBox>({BOX_TYPE::bullet, {1.0f, 0.0f}});
    bullet->atkData = c.record;
    // The player is 0.6 wide, so around 0.9 it covers x from 0.6 to 1.2 and the bullet at 1 lies
    // inside it.
    PlayerBox* p = level.Player({0.9f, 0.0f});
    bullet->Upt();
    EXPECT_TRUE(bullet->isDie) << c.name;
    // Position tells a death apart, because hit points alone cannot: a killed player is refilled
    // to 100, the same as one never hurt. Ice takes 30 and leaves the player where it was.
    EXPECT_EQ(p->pos == level.world->birthPos, c.killed) << c.name;
    EXPECT_EQ(p->data->hp, c.hp) << c.name;
  }
}

TEST(ShooterBulletTest, ANormalPlayerBulletDiesAfterItsTenthUptWithoutMoving) {
  Level level;
  auto* bullet = static_cast<BulletBox*>(level.world->AddStaticBox(
      std::make_unique<BulletBox>(Vector2{0.0f, 0.0f}, 0.25f, 0.25f, true, *level.world, STONE_DATA{})));
  bullet->SetToLeft(false);
  bullet->SetAtkData(AtkDataMgr::instance().GetData(ATK_TYPE::normal));
  EXPECT_EQ(bullet->speed, (Vector2{1.0f, 0.0f}));
  // Nine moves of one unit reach x = 9. The tenth call uses up the lifetime of 10 and ends the
  // bullet before it moves again.
  for (int i = 0; i < 9; ++i) bullet->Upt();
  EXPECT_FALSE(bullet->isDie);
  EXPECT_FLOAT_EQ(bullet->pos.x, 9.0f);
  bullet->Upt();
  EXPECT_TRUE(bullet->isDie);
  EXPECT_FLOAT_EQ(bullet->pos.x, 9.0f);
}

TEST(ShooterBulletTest, ABulletLeavingTheWorldDies) {
  struct Case {
    Vector2 from;
    Vector2 speed;
    bool dies;
  } cases[] = {
      {{39.0f, 0.0f}, {1.0f, 0.0f}, false},
      {{39.5f, 0.0f}, {1.0f, 0.0f}, true},
      {{-39.5f, 0.0f}, {-1.0f, 0.0f}, true},
      {{0.0f, -9.5f}, {0.0f, -1.0f}, true},
  };
  // Ending at x = 40 is still inside the world, while 40.5 on either side and -10.5 below are
  // outside.
  for (const Case& c : cases) {
    Level level;
    BulletBox* bullet = Fire(level, c.from, c.speed);
    bullet->Upt();
    EXPECT_EQ(bullet->isDie, c.dies) << c.from.x << "," << c.from.y;
  }
}

TEST(ShooterBulletTest, PathSamplesEndEvenForMovesTooShortToNormalise) {
  // Samples lie 0.5 apart from the start, with the end point always last: a move of 1.1 yields 0,
  // 0.5, 1 and 1.1. Moves up to 0.00001 and infinite ones get just their two ends, since stepping
  // along them could never arrive. With no move at all, the single point is not doubled.
  struct Case {
    const char* name;
    Vector2 end;
    std::vector<Vector2> samples;
  } cases[] = {
      {"one unit", {1.0f, 0.0f}, {{0.0f, 0.0f}, {0.5f, 0.0f}, {1.0f, 0.0f}}},
      {"a little over one", {-1.1f, 0.0f}, {{0.0f, 0.0f}, {-0.5f, 0.0f}, {-1.0f, 0.0f}, {-1.1f, 0.0f}}},
      {"a shooter's step", {0.1f, 0.0f}, {{0.0f, 0.0f}, {0.1f, 0.0f}}},
      {"below the threshold", {0.000005f, 0.0f}, {{0.0f, 0.0f}, {0.000005f, 0.0f}}},
      {"exactly the threshold", {0.00001f, 0.0f}, {{0.0f, 0.0f}, {0.00001f, 0.0f}}},
      {"no move", {0.0f, 0.0f}, {{0.0f, 0.0f}}},
      {"no finite length",
       {std::numeric_limits<float>::infinity(), 0.0f},
       {{0.0f, 0.0f}, {std::numeric_limits<float>::infinity(), 0.0f}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BulletBox::SamplePath({0.0f, 0.0f}, c.end), c.samples) << c.name;
  }
  // And a bullet creeping that slowly finishes its step and tests its start point.
  Level level;
  // This stone reaches from -1 to 0, so the start point touches its edge while the end point, a
  // hair to the right, does not. The bullet is therefore left at exactly 0.
  level.Add({BOX_TYPE::stone, {-0.5f, 0.0f}});
  BulletBox* bullet = Fire(level, {0.0f, 0.0f}, {0.000005f, 0.0f});
  bullet->Upt();
  EXPECT_TRUE(bullet->isDie) << "its start point touches the wall";
  EXPECT_EQ(bullet->pos, (Vector2{0.0f, 0.0f}));
}

TEST(ShooterBulletTest, APlayersShotFliesFromItToItsFacingWithItsRecord) {
  // Must come before the shot, which spends from the process-wide record. As the first local it is
  // also destroyed last, after the level.
  NormalRecordGuard guard;
  Level level;
  level.Floor();
  PlayerBox* p = level.Player({2.0f, 0.4f});
  p->isLeft = true;
  // Enters the attacking sub-state directly, so that the byte below fires at once.
  p->subStateMgr->ChangeState(PlayerSubStateType::atk);
  p->Action(0x08);  // D held: fires
  ASSERT_EQ(level.world->staticBoxList.size(), 2u);
  auto* bullet = dynamic_cast<BulletBox*>(level.world->staticBoxList[1].get());
  ASSERT_NE(bullet, nullptr);
  EXPECT_EQ(bullet->pos, (Vector2{2.0f, 0.4f}));
  EXPECT_EQ(bullet->rwidth, 0.25f);
  EXPECT_EQ(bullet->speed, (Vector2{-1.0f, 0.0f}));
  EXPECT_EQ(bullet->pCaster, p);
  EXPECT_EQ(bullet->lifeTime, 10);
  EXPECT_EQ(bullet->atkData, guard.record);
  // The guard had filled the record to its maximum, so 9 left means that one shot was taken from
  // the shared record and not from a copy.
  EXPECT_EQ(guard.record->bulletCount, 9) << "the shot is spent from the shared record";
  level.Step();
  EXPECT_FALSE(bullet->isDie) << "it passes through its caster";
  p->Action(0x08);
  // The key is held for a second frame, but the list still has just the floor and the first
  // bullet.
  EXPECT_EQ(level.world->staticBoxList.size(), 2u) << "the record's cool-down holds the next shot";
  // Letting go of the key ends the attacking sub-state.
  p->Action(0);
  EXPECT_EQ(p->SubState(), PlayerSubStateType::none);
}

}  // namespace
