// Catching and throwing: who is caught, the flight that follows, and being carried.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "players/PlayerStateBeCatch.h"
#include "players/PlayerStateThrow.h"
#include "players/PlayerSubStateCatch.h"
#include "tests/sim/LevelFixture.h"
#include "tests/sim/RecordingView.h"

namespace {

// The catch bit of a player's input byte, apart from the three bits 0x07 for left, right and jump.
constexpr uint8_t kCatch = 0x08;

// Counts throws by their sound, including those that only pushed a player already in flight. The
// list is not cleared, so the result is a running total for the level.
int Throws(Level& level) {
  // Has to come before the count, or sounds not yet collected would be missed.
  level.host.Collect();
  return static_cast<int>(std::count(level.host.sounds.begin(), level.host.sounds.end(), "throw"));
}

// Seen from the catcher, the other's centre must lie more than 0 and less than 0.8 ahead, and
// between -0.8 and 1.2 in height, with the limits themselves outside. Facing left mirrors the
// horizontal part, so 0.5 to the right is then behind the catcher.
TEST(CatchThrowTest, OnlyACentreStrictlyInsideTheWindowInFrontIsThrown) {
  struct Case {
    bool facingLeft;
    Vector2 other;
    bool thrown;
  } cases[] = {
      {false, {0.79f, 0.0f}, true}, {false, {0.8f, 0.0f}, false},  {false, {0.0f, 0.0f}, false},
      {false, {0.01f, 0.0f}, true}, {false, {0.5f, -0.79f}, true}, {false, {0.5f, -0.8f}, false},
      {false, {0.5f, 1.19f}, true}, {false, {0.5f, 1.2f}, false},  {false, {-0.5f, 0.0f}, false},
      {true, {-0.79f, 0.0f}, true}, {true, {-0.8f, 0.0f}, false},  {true, {0.5f, 0.0f}, false},
  };
  for (const Case& c : cases) {
    Level level;
    PlayerBox* catcher = level.Player({0.0f, 0.0f});
    PlayerBox* other = level.Player(c.other);
    catcher->isLeft = c.facingLeft;
    catcher->Action(kCatch);
    // The catch sub-state is entered even when the search finds nobody.
    EXPECT_EQ(catcher->SubState(), PlayerSubStateType::catchOther);
    std::string name = std::string(c.facingLeft ? "facing left, " : "facing right, ") + std::to_string(c.other.x) +
                       "," + std::to_string(c.other.y);
    EXPECT_EQ(other->MainState() == PlayerStateType::throwing, c.thrown) << name;
    EXPECT_EQ(catcher->enable, !c.thrown) << name << ": the catcher lets go of its solidity only when it throws";
    if (c.thrown) {
      // Exact values, because no step has run since the throw to let gravity or contacts change
      // them.
      EXPECT_EQ(other->speed, (Vector2{c.facingLeft ? -5.0f : 5.0f, 20.0f})) << name;
      EXPECT_FALSE(other->enable) << name;
    }
  }
}

TEST(CatchThrowTest, TheLowerSlotInTheWindowIsThrown) {
  for (int catcherSlot : {0, 1}) {
    Level level;
    std::vector<PlayerBox*> players;
    // The others stand at 0.3 to 0.5, all within the window's 0.8, so each of them could be
    // thrown. With catcher 0 they are slots 1 and 2 and slot 1 flies; with catcher 1 it is slot 0.
    for (int i = 0; i < 3; ++i) players.push_back(level.Player({i == catcherSlot ? 0.0f : 0.3f + 0.1f * i, 0.0f}));
    players[static_cast<size_t>(catcherSlot)]->Action(kCatch);
    int expected = catcherSlot == 0 ? 1 : 0;
    for (int i = 0; i < 3; ++i) {
      if (i == catcherSlot) continue;
      EXPECT_EQ(players[static_cast<size_t>(i)]->MainState() == PlayerStateType::throwing, i == expected)
          << "catcher " << catcherSlot << ", slot " << i;
    }
  }
}

TEST(CatchThrowTest, WhoCanBeThrownByTheirState) {
  struct Case {
    PlayerStateType state;
    bool thrown;
  } cases[] = {
      {PlayerStateType::idle, true}, {PlayerStateType::move, true}, {PlayerStateType::show, true},
      {PlayerStateType::jump, true}, {PlayerStateType::win, true},  {PlayerStateType::hide, false},
      {PlayerStateType::die, false},
  };
  for (const Case& c : cases) {
    Level level;
    PlayerBox* catcher = level.Player({0.0f, 0.0f});
    PlayerBox* other = level.Player({0.5f, 0.0f});
    // The other stands well inside the window, so its state alone decides. A player that cannot be
    // thrown must also keep the state it had.
    other->stateMgr->ChangeState(c.state);
    catcher->Action(kCatch);
    EXPECT_EQ(other->MainState(), c.thrown ? PlayerStateType::throwing : c.state) << EnumName(c.state);
  }
}

TEST(CatchThrowTest, ThrowingAFlyingPlayerAgainOnlyPushesIt) {
  Level level;
  PlayerBox* catcher = level.Player({0.0f, 0.0f});
  PlayerBox* other = level.Player({0.5f, 0.0f});
  other->stateMgr->ChangeState(PlayerStateType::throwing);
  auto& flight = static_cast<PlayerStateThrow&>(*other->stateMgr->currState);
  // A value in mid-flight, different from the 30 a flight starts with, so a restarted flight would
  // show.
  flight.ignoreFrameCount = 12;
  // Cleared so that the push can be read alone: 5 sideways, without the upward 20 of a first
  // throw.
  other->speed = {0.0f, 0.0f};
  catcher->Action(kCatch);
  EXPECT_EQ(other->speed, (Vector2{5.0f, 0.0f})) << "no second kick";
  EXPECT_EQ(flight.ignoreFrameCount, 12) << "the flight goes on";
  EXPECT_EQ(Throws(level), 1);
}

// Flying blocks the movement bits but not the catch bit, as the catch sub-state runs beside the
// main state.
TEST(CatchThrowTest, AFlyingPlayerCanThrowAnotherInMidAir) {
  Level level;
  PlayerBox* catcher = level.Player({0.0f, 3.0f});
  PlayerBox* other = level.Player({0.5f, 3.0f});
  catcher->stateMgr->ChangeState(PlayerStateType::throwing);
  catcher->Action(kCatch);
  EXPECT_EQ(other->MainState(), PlayerStateType::throwing);
}

// A thrown player flies 30 frames out of control, is solid again from the 30th, and turns
// idle at the first frame from then on that begins with it standing.
TEST(CatchThrowTest, TheFlightLastsThirtyFramesThenEndsAtTheFirstStandingFrame) {
  struct Case {
    const char* name;
    bool keepOnTheFloor;
  } cases[] = {{"a full flight", false}, {"held on the floor", true}};
  for (const Case& c : cases) {
    Level level;
    level.Floor();
    PlayerBox* thrown = level.Player({0.0f, 0.4f});
    PlayerBox* thrower = level.Player({-20.0f, 0.4f});
    thrown->Throw(thrower);
    // Takes away the kick, so the player never leaves the floor and the 30 frames alone decide
    // when the flight ends.
    if (c.keepOnTheFloor) thrown->speed = {0.0f, 0.0f};
    int idleFrame = 0;
    int firstStandFrom30 = 0;
    for (int frame = 1; frame <= 200 && idleFrame == 0; ++frame) {
      thrown->Action(0x07);  // left, right and jump: none of them is read while flying
      thrower->Action(0);
      // Read before this frame's step, so it tells how the frame began. It also has to precede the
      // idle check, because the loop ends in the frame that turns idle and the landing frame would
      // otherwise stay 0.
      if (frame >= 30 && firstStandFrom30 == 0 && thrown->isStand) firstStandFrom30 = frame;
      if (thrown->MainState() == PlayerStateType::idle) {
        idleFrame = frame;
      } else {
        EXPECT_EQ(thrown->MainState(), PlayerStateType::throwing) << c.name << " frame " << frame;
        // The counter starts at 30 and each Action takes one off, so it reaches 0 in the Action of
        // frame 30, and the player is solid from that very frame.
        EXPECT_EQ(thrown->enable, frame >= 30) << c.name << " frame " << frame;
      }
      level.Step();
    }
    EXPECT_EQ(idleFrame, firstStandFrom30) << c.name;
    if (c.keepOnTheFloor) {
      EXPECT_EQ(idleFrame, 30) << c.name;
    } else {
      EXPECT_GT(idleFrame, 30) << c.name << ": still in the air after 30 frames";
    }
    EXPECT_TRUE(thrown->enable) << c.name;
  }
}

TEST(CatchThrowTest, AThrownPlayerFallingOutOfTheWorldIsPutBackAndFinishesItsFlight) {
  Level level;
  level.world->birthPos = {0.0f, 10.0f};  // high in the air: it keeps flying from there
  PlayerBox* thrown = level.Player({0.0f, -4.9f});
  PlayerBox* thrower = level.Player({-20.0f, 10.0f});
  thrown->Throw(thrower);
  // Replaces the throw's own speed: at -20 a step of 0.02 goes down 0.4, from -4.9 to below the
  // limit of -5.
  thrown->speed = {0.0f, -20.0f};
  auto& flight = static_cast<PlayerStateThrow&>(*thrown->stateMgr->currState);
  thrown->Action(0);
  level.Step();
  EXPECT_EQ(thrown->pos, level.world->birthPos) << "fell below -5";
  EXPECT_EQ(thrown->MainState(), PlayerStateType::throwing);
  // One Action took the counter from 30 to 29; entering the state anew on the way back would have
  // set it to 30.
  EXPECT_EQ(flight.ignoreFrameCount, 29) << "the flight goes on from where it was";
  EXPECT_FALSE(thrown->enable);
}

TEST(CatchThrowTest, HoldingCatchThrowsOnceAndReleasingMakesTheCatcherSolidAtOnce) {
  Level level;
  level.Floor();
  PlayerBox* catcher = level.Player({0.0f, 0.4f});
  PlayerBox* other = level.Player({0.5f, 0.4f});
  // The other is put back in front of the catcher, idle, before every frame.
  auto frame = [&](uint8_t catcherByte) {
    if (other->MainState() != PlayerStateType::idle) other->stateMgr->ChangeState(PlayerStateType::idle);
    other->pos = {0.5f, 0.4f};
    other->speed = {0.0f, 0.0f};
    catcher->Action(catcherByte);
    // Taken between the catcher's Action and the step, since solidity must return in the Action
    // that sees the release and not a frame later.
    bool solid = catcher->enable;
    other->Action(0);
    level.Step();
    return solid;
  };
  // The other is catchable in each of these frames, so a search on every frame would give 20
  // throws. Only the press starts one, and the bit has to go up before the next.
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(frame(kCatch)) << "frame " << i;
  EXPECT_EQ(Throws(level), 1);
  EXPECT_TRUE(frame(0)) << "solid again in the frame that releases D";
  EXPECT_EQ(catcher->SubState(), PlayerSubStateType::none);
  EXPECT_FALSE(frame(kCatch));
  EXPECT_EQ(Throws(level), 2) << "a new press searches again";
}

TEST(CatchThrowTest, ACarriedPlayerFollowsTheHoldPointAndFliesOffWhenReleased) {
  Level level;
  PlayerBox* carrier = level.Player({0.0f, 0.0f});
  PlayerBox* carried = level.Player({1.0f, 0.0f});
  RecordingView view;
  // Empties the view, so that the next Drain holds only what being caught brought about.
  view.Drain(*carried);
  carrier->catchOffset = {0.5f, 1.0f};
  carried->BeCatch(carrier);
  EXPECT_EQ(carried->MainState(), PlayerStateType::beCatch);
  EXPECT_FALSE(carried->enable);
  EXPECT_EQ(view.Drain(*carried), (std::vector<std::string>{"anima 6"}));
  carried->BeCatch(carried);
  EXPECT_EQ(carried->catcher, carrier) << "a carried player keeps its carrier";

  // Facing right the hold point is behind the carrier, at (-0.5, 1); the body's speed limit
  // still applies to the horizontal part, so the test stays within it.
  carrier->speed = {2.0f, 0.0f};
  // The speed is whatever covers the gap to the hold point in one step of 0.02: 0.02 across gives
  // 1 and 1 up gives 50. Facing left moves the point to +0.5, and from 0.46 the gap of 0.04 gives
  // 2.
  carried->pos = {-0.52f, 0.0f};
  carried->a = {3.0f, 3.0f};
  carried->Action(0);
  EXPECT_EQ(carried->a, (Vector2{0.0f, 0.0f}));
  EXPECT_EQ(carried->speed, (Vector2{(-0.5f - -0.52f) / 0.02f, 1.0f / 0.02f}));
  carrier->isLeft = true;
  carried->pos = {0.46f, 0.0f};
  carried->Action(0);
  EXPECT_EQ(carried->speed, (Vector2{(0.5f - 0.46f) / 0.02f, 1.0f / 0.02f}));
  // A gap of 3.5 would need a speed of 175, so the horizontal limit of 5 applies.
  carried->pos = {-3.0f, 0.0f};
  carried->Action(0);
  EXPECT_EQ(carried->speed.x, 5.0f) << "limited as every walking body is";

  // Let go by the carrier's hands: the carrier's last speed and a push to its side.
  auto& hands = static_cast<PlayerSubStateCatch&>(*carrier->subStateMgr->stateDict.at(PlayerSubStateType::catchOther));
  // This press enters the catch sub-state but throws nobody, because the carried player is 3 away
  // and outside the window. It is then put into the hands directly, and the release lets it go.
  carrier->Action(kCatch);
  hands.catchPlayer = carried;
  carrier->Action(0);
  EXPECT_EQ(carried->catcher, nullptr);
  EXPECT_EQ(hands.catchPlayer, nullptr);
  // Letting go only clears the links; the carried player leaves the carried state in its own next
  // Action, when it finds no catcher.
  carried->Action(0);
  EXPECT_EQ(carried->MainState(), PlayerStateType::jump);
  EXPECT_EQ(carried->speed, (Vector2{2.0f, 0.0f}));
  EXPECT_EQ(carried->a, (Vector2{-500.0f, 700.0f})) << "the push and the jump's kick";
  EXPECT_TRUE(carried->enable);
}

TEST(CatchThrowTest, ACarriedPlayerDoesNotPushIntoWhatItLastTouched) {
  struct Case {
    const char* name;
    // A pointer to member, so that one loop can raise a different contact flag in each case.
    bool PlayerBox::*flag;
    Vector2 carriedAt;  // the hold point is at (-0.5, 1)
    Vector2 speed;
  } cases[] = {
      {"ceiling, going up", &PlayerBox::hitTop, {-0.5f, 0.0f}, {0.0f, 0.0f}},
      {"ceiling, going down", &PlayerBox::hitTop, {-0.5f, 2.0f}, {0.0f, -50.0f}},
      {"floor, going down", &PlayerBox::hitBottom, {-0.5f, 2.0f}, {0.0f, 0.0f}},
      {"left wall, going left", &PlayerBox::hitLeft, {0.5f, 1.0f}, {0.0f, 0.0f}},
      {"left wall, going right", &PlayerBox::hitLeft, {-0.56f, 1.0f}, {(-0.5f - -0.56f) / 0.02f, 0.0f}},
      {"right wall, going right", &PlayerBox::hitRight, {-1.5f, 1.0f}, {0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    Level level;
    PlayerBox* carrier = level.Player({0.0f, 0.0f});
    carrier->catchOffset = {0.5f, 1.0f};
    PlayerBox* carried = level.Player(c.carriedAt);
    carried->BeCatch(carrier);
    // Set by hand with no step in between, so the flag stands for a contact left from the last
    // step. It cancels only the part of the speed that points into the contact: with hitTop, 50
    // upwards becomes 0 while -50 downwards stays.
    carried->*c.flag = true;
    carried->Action(0);
    EXPECT_EQ(carried->speed, c.speed) << c.name;
  }
}

}  // namespace
