// Pressure plates announce changes on the bus; movers listening for their number slide.
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bus/JMsg.h"
#include "sim/Broadcaster.h"
#include "sim/FreshWorldContext.h"
#include "sim/LsnMover.h"
#include "tests/sim/LevelFixture.h"

namespace {

using BEvent = Broadcaster::GAME_BROADCAST_EVENT;

// Writes down every broadcast signal while it lives.
struct SignalLog {
  SignalLog() {
    // The bus is handed a lambda that keeps this, and the same address serves as the token, so a
    // log has to stay where it was built for as long as it listens.
    JMsg::instance().ListenMsg(BEvent::NORAML, MsgToken(this), [this](int s) { signs.push_back(s); });
  }
  // Takes the same key and token as the registration. Without it the next signal would be pushed
  // into a vector that no longer exists.
  ~SignalLog() { JMsg::instance().RemoveMsg(BEvent::NORAML, MsgToken(this)); }
  std::vector<int> signs;
};

// The bus is asked by text here and by enum member elsewhere; both meet in the string EnumName
// gives, so renaming the member changes the key. The log puts a listener under that key before
// HasKey looks.
TEST(BroadcastMoverTest, TheSignalIsKeyedByTheMemberName) {
  EXPECT_EQ(EnumName(BEvent::NORAML), "NORAML");
  SignalLog log;
  EXPECT_TRUE(JMsg::instance().HasKey("NORAML"));
}

// A plate on a floor; players stand on the floor, on the plate or beside it.
TEST(BroadcastMoverTest, APlateAnnouncesOnlyChangesWithTheSignedNumber) {
  // The plate is one unit high around y -0.5, so its top is at 0, and a player's centre sits 0.4
  // above its feet.
  const Vector2 on{0.0f, 0.4f};
  const Vector2 off{5.0f, 0.4f};
  struct Case {
    const char* name;
    int iVal;
    std::vector<std::vector<Vector2>> steps;  // where players 0 and 1 are, per step
    std::vector<int> signs;
  } cases[] = {
      {"arrives, stays, leaves", 3, {{on, off}, {on, off}, {on, off}, {off, off}, {off, off}}, {3, -3}},
      {"two on, one leaves, then the other", 3, {{on, on}, {off, on}, {off, on}, {off, off}}, {3, -3}},
      {"one hands over to the other", 5, {{on, off}, {on, on}, {off, on}, {off, off}}, {5, -5}},
      {"number 0 sends 0 both times", 0, {{on, off}, {off, off}}, {0, 0}},
      {"comes back", 2, {{on, off}, {off, off}, {off, on}}, {2, -2, 2}},
      {"nobody ever", 2, {{off, off}, {off, off}}, {}},
  };
  for (const Case& c : cases) {
    Level level;
    level.Floor();
    auto* plate = level.Add<Broadcaster>({BOX_TYPE::broadcaster, {0.0f, -0.5f}, 1, 1, c.iVal});
    PlayerBox* players[] = {level.Player(off), level.Player(off)};
    SignalLog log;
    // What counts is whether the plate is occupied at all, not by whom: {on, on} followed by {off,
    // on} keeps it occupied and sends nothing, and only {off, off} sends -3. With number 0 both
    // signals look alike, since -0 is 0.
    for (const auto& where : c.steps) {
      for (int i = 0; i < 2; ++i) players[i]->pos = where[static_cast<size_t>(i)];
      level.Frame({0, 0});
    }
    EXPECT_EQ(log.signs, c.signs) << c.name;
    EXPECT_FALSE(plate->enable) << c.name;
  }
}

TEST(BroadcastMoverTest, WorldsOnBusesOfTheirOwnDoNotHearEachOthersPlates) {
  // A plate stepped on in one world and a mover of the same number in another: on the
  // process-wide bus the mover hears it, on a bus of each world's own it does not.
  struct Case {
    const char* name;
    bool ownBuses;
    bool moverMoves;
  } cases[] = {{"one process-wide bus", false, true}, {"a bus each", true, false}};
  for (const Case& c : cases) {
    // Declared before the levels and so destroyed after them, which keeps a world from outliving
    // the context it was built on.
    FreshWorldContext ownA, ownB;
    Level a(c.ownBuses ? ownA.context() : WorldContext::Process());
    Level b(c.ownBuses ? ownB.context() : WorldContext::Process());
    a.Floor();
    a.Add<Broadcaster>({BOX_TYPE::broadcaster, {0.0f, -0.5f}, 1, 1, 3});
    a.Player({0.0f, 0.4f});
    auto* mover = b.Add<LsnMover>({BOX_TYPE::lsnmover, {0.0f, 5.0f}, 1, 1, 3, 10});
    // Only world a is stepped, so nothing but the signal can change isMove of the mover in b.
    a.Frame({0});
    EXPECT_EQ(mover->isMove, c.moverMoves) << c.name;
  }
}

// A sign equal to iSign switches the mover on, its negation switches it off, and other numbers
// leave the flag as it was. Number 0 is its own negation, and both of its rows end switched off.
TEST(BroadcastMoverTest, AMoverObeysOnlyItsOwnNumber) {
  struct Case {
    int iSign;
    bool before;
    int sign;
    bool after;
  } cases[] = {
      {3, false, 3, true}, {3, true, -3, false}, {3, false, 4, false}, {3, true, -4, true},
      {3, true, 4, true},  {0, true, 0, false},  {0, false, 0, false}, {2, false, -2, false},
  };
  for (const Case& c : cases) {
    Level level;
    auto* mover = level.Add<LsnMover>({BOX_TYPE::lsnmover, {0.0f, 0.0f}, 1, 1, c.iSign, 10});
    mover->isMove = c.before;
    JMsg::instance().SendMsg(BEvent::NORAML, int(c.sign));
    EXPECT_EQ(mover->isMove, c.after) << "iSign " << c.iSign << " sign " << c.sign;
  }
}

// The counter times gains 1 per step while on and loses 0.1 while off, and the position is
// times/50 of the way. Ten steps give 10/50 of 5, which is 1.0; two steps back give 9.9 and 9.8,
// so x is 0.99 and then 0.98.
TEST(BroadcastMoverTest, AMoverCoversItsWayInItsStepsAndReturnsTenTimesSlower) {
  Level level;
  auto* mover = level.Add<LsnMover>({BOX_TYPE::lsnmover, {0.0f, 0.0f}, 1, 1, 3, 50, {5.0f, 0.0f}});
  JMsg::instance().SendMsg(BEvent::NORAML, 3);
  for (int i = 0; i < 10; ++i) level.Step();
  EXPECT_FLOAT_EQ(mover->pos.x, 1.0f);
  EXPECT_EQ(mover->pos.y, 0.0f);
  EXPECT_EQ(mover->speed, (Vector2{0.0f, 0.0f})) << "placed, not moved by speed";
  JMsg::instance().SendMsg(BEvent::NORAML, -3);
  level.Step();
  EXPECT_NEAR(mover->pos.x, 0.99f, 1e-5f);
  level.Step();
  EXPECT_NEAR(mover->pos.x, 0.98f, 1e-5f);
  // On again: the whole way in 50 steps, then it stays at the target.
  JMsg::instance().SendMsg(BEvent::NORAML, 3);
  // From 9.8 the counter reaches 50 in 41 steps; the other 19 show that it is held there.
  for (int i = 0; i < 60; ++i) level.Step();
  EXPECT_EQ(mover->pos, (Vector2{5.0f, 0.0f}));
  EXPECT_EQ(mover->times, 50.0f);
  // Off: back at the start within ten times as long, and no further.
  JMsg::instance().SendMsg(BEvent::NORAML, -3);
  // 490 steps take off 49 and leave about 1, so x is still near 0.1. The 20 steps after that would
  // take off 2, but the counter stops at 0, which is why the exact comparisons below hold despite
  // the rounding of tenths.
  for (int i = 0; i < 490; ++i) level.Step();
  EXPECT_GT(mover->pos.x, 0.0f);
  for (int i = 0; i < 20; ++i) level.Step();
  EXPECT_EQ(mover->pos, (Vector2{0.0f, 0.0f}));
  EXPECT_EQ(mover->times, 0.0f);
}

// Boxes update in the order they were added, and a signal reaches its listeners during the sending
// call. The plate in the middle therefore switches on both movers in frame 1, but only the later
// one still has its update ahead of it.
TEST(BroadcastMoverTest, AMoverAfterThePlateReactsInTheSameStepOneBeforeItInTheNext) {
  Level level;
  level.Floor();
  auto* before = level.Add<LsnMover>({BOX_TYPE::lsnmover, {-10.0f, 5.0f}, 1, 1, 4, 10, {-5.0f, 5.0f}});
  level.Add({BOX_TYPE::broadcaster, {0.0f, -0.5f}, 1, 1, 4});
  auto* after = level.Add<LsnMover>({BOX_TYPE::lsnmover, {10.0f, 5.0f}, 1, 1, 4, 10, {15.0f, 5.0f}});
  level.Player({0.0f, 0.4f});
  level.Frame({0});
  EXPECT_TRUE(before->isMove);
  EXPECT_EQ(before->times, 0.0f) << "it had already moved this step";
  EXPECT_EQ(after->times, 1.0f);
  level.Frame({0});
  EXPECT_EQ(before->times, 1.0f);
  EXPECT_EQ(after->times, 2.0f);
}

// A 2x1 mover at the origin (top at 0.5) with a player standing on it.
TEST(BroadcastMoverTest, AMoverBetweenItsEndsShiftsPlayersOnItUnlessItRises) {
  struct Case {
    const char* name;
    Vector2 target;
    float times;
    bool hiding;
    float playerX;
  } cases[] = {
      {"sideways, between the ends", {5.0f, 0.0f}, 10.0f, false, -0.1f},
      {"sideways, hiding players too", {5.0f, 0.0f}, 10.0f, true, -0.1f},
      {"sideways, at the start", {5.0f, 0.0f}, 0.0f, false, 0.0f},
      {"sideways, at the target", {5.0f, 0.0f}, 50.0f, false, 0.0f},
      {"down and sideways", {-5.0f, -3.0f}, 1.0f, false, 0.1f},
      {"rising", {5.0f, 3.0f}, 10.0f, false, 0.0f},
  };
  for (const Case& c : cases) {
    Level level;
    auto* mover = level.Add<LsnMover>({BOX_TYPE::lsnmover, {0.0f, 0.0f}, 2, 1, 1, 50, c.target});
    PlayerBox* p = level.Player({0.0f, 0.9f});
    PlayerBox* away = level.Player({0.0f, 5.0f});
    if (c.hiding) p->stateMgr->ChangeState(PlayerStateType::hide);
    mover->times = c.times;
    // Called alone, without a step, so the mover stays put and the shift is the only change. Its
    // size is one step of the way, 5/50 = 0.1, with the sign opposite to the target's x.
    mover->LaterUpt();
    EXPECT_FLOAT_EQ(p->pos.x, c.playerX) << c.name;
    EXPECT_EQ(p->pos.y, 0.9f) << c.name;
    EXPECT_EQ(away->pos.x, 0.0f) << c.name << ": a player not on it stays";
  }
}

TEST(BroadcastMoverTest, ADestroyedMoverHearsNoMoreSignals) {
  // The mover lives in storage the test keeps, so a listener left behind would be seen
  // writing into it after the destructor ran.
  Level level;
  alignas(LsnMover) unsigned char storage[sizeof(LsnMover)];
  STONE_DATA data;
  data.boxType = BOX_TYPE::lsnmover;
  data.iVal1 = 6;
  data.iVal2 = 10;
  auto* mover = new (storage) LsnMover({0.0f, 0.0f}, 0.5f, 0.5f, true, *level.world, data);
  // The offset is taken while the mover lives, so that the check after its destructor reads only
  // the byte array and not a member of a dead object.
  size_t flag = static_cast<size_t>(reinterpret_cast<unsigned char*>(&mover->isMove) - storage);
  JMsg::instance().SendMsg(BEvent::NORAML, 6);
  // Proves that the mover was listening at first; otherwise the last check would pass without
  // showing anything.
  ASSERT_TRUE(mover->isMove);
  mover->isMove = false;
  mover->~LsnMover();
  // Cleared through the array after the destructor has run, so a nonzero byte at the end can only
  // come from the second signal.
  storage[flag] = 0;
  JMsg::instance().SendMsg(BEvent::NORAML, 6);
  EXPECT_EQ(storage[flag], 0);
}

TEST(BroadcastMoverTest, AMoverWithoutStepsTakesOneInsteadOfDividingByZero) {
  Level level;
  STONE_DATA data;
  data.boxType = BOX_TYPE::lsnmover;
  data.iVal1 = 1;
  data.vec = {2.0f, 0.0f};
  LsnMover mover({0.0f, 0.0f}, 0.5f, 0.5f, true, *level.world, data);
  // iVal2 was not set, and the step count comes out as 1. A single Upt then takes times from 0 to
  // 1 of 1, the whole way to x 2.
  EXPECT_EQ(mover.timesMax, 1);
  mover.isMove = true;
  mover.Upt();
  EXPECT_EQ(mover.pos, (Vector2{2.0f, 0.0f}));
}

}  // namespace
