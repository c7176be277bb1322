// Contact queries, collision resolution and integration of one box.
#include <memory>

#include <gtest/gtest.h>

#include "players/GameRuleTest.h"
#include "sim/Box.h"
#include "sim/JTools.h"
#include "sim/World.h"
#include "tests/sim/RecordingHost.h"

namespace {

// Calls single operations of a box, such as HandleHit, CheckStand and HandleMove, and pins down
// their exact results. MakeBox returns a loose box that the test drives itself, while AddStone
// puts a static one into the world, where CheckStand and HandleMove can find it. HandleHit gets
// the other box as its argument and so needs no stone in the world. Results are compared as exact
// floats, which is why many expected values are written as sums in a fixed order.
class BoxTest : public ::testing::Test {
 protected:
  Box MakeBox(Vector2 pos, float rw, float rh) { return Box(pos, rw, rh, false, world, STONE_DATA{}); }

  Box* AddStone(Vector2 pos, float rw, float rh) {
    // The world takes ownership, so the returned pointer is valid only as long as the world keeps
    // the box.
    return world.AddStaticBox(std::make_unique<Box>(pos, rw, rh, true, world, STONE_DATA{}));
  }

  // Declared before world, which is built with a reference to it: members are created in this
  // order and destroyed in reverse, so the host outlives the world.
  RecordingHost host;
  World world{std::make_unique<GameRuleTest>(), host, WorldContext::Process()};
};

TEST_F(BoxTest, IsInIsInclusiveAndReachesJustBelowTheBottom) {
  // The extra reach exists only at the bottom: -1.01 still counts as inside, while 1.0001 at the
  // top or the right is already outside.
  Box box = MakeBox({0, 0}, 1, 1);
  struct Case {
    const char* name;
    Vector2 p;
    bool in;
  } cases[] = {
      {"centre", {0, 0}, true},
      {"left edge", {-1, 0}, true},
      {"right edge", {1, 0}, true},
      {"past right edge", {1.0001f, 0}, false},
      {"top edge", {0, 1}, true},
      {"above top", {0, 1.0001f}, false},
      {"bottom edge", {0, -1}, true},
      {"0.01 below bottom", {0, -1.01f}, true},
      {"0.02 below bottom", {0, -1.02f}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(box.IsIn(c.p), c.in) << c.name;
}

TEST(JToolsTest, MaxAbsPrefersTheLargerMagnitudeAndTheSecondOnATie) {
  // The magnitudes decide, but the value is returned with its sign: 3 beats 2, so the result is
  // -3.
  EXPECT_EQ(JTools::MaxAbs(-3.0f, 2.0f), -3.0f);
  EXPECT_EQ(JTools::MaxAbs(1.0f, -2.0f), -2.0f);
  EXPECT_EQ(JTools::MaxAbs(2.0f, -2.0f), -2.0f);
  EXPECT_EQ(JTools::MaxAbs(0.0f, 0.0f), 0.0f);
}

struct HitCase {
  const char* name;
  Vector2 pos, speed;  // the moving box, half sizes 0.3 x 0.4
  Vector2 otherPos;    // the other box
  float otherRw, otherRh;
  // Decides what a sideways hit does to the moving box: against a solid box its speed of 3 drops
  // to 0, against a pushable one it keeps its speed. It is set back to the edge in both cases.
  bool otherCanPush;
  float otherSpeedX;
  // expected
  Vector2 pos2, speed2;
  // A pushable box takes over the mover's speed if it stands still (0 becomes -3) or moves more
  // slowly the same way (1 becomes 4). If it moves the opposite way, it keeps its own: 1 stays 1
  // against -3.
  float otherSpeedX2;
  bool top, bottom, left, right;
};

TEST_F(BoxTest, HandleHitResolvesOneAxisEachAndPushesPushableBoxes) {
  // In the first case the box's bottom is at 0.35 - 0.4 = -0.05 and the stone's top at -0.5 + 0.5
  // = 0, so the box is lifted to 0.4 and its fall ends. In the corner case the boxes overlap by
  // 0.1 by 0.05, but the middle of neither leading edge lies in the other box, and nothing
  // happens.
  const HitCase cases[] = {
      {"falling onto a stone is lifted onto it",
       {0, 0.35f},
       {0, -1},
       {0, -0.5f},
       5,
       0.5f,
       false,
       0,
       {0, 0.4f},
       {0, 0},
       0,
       false,
       true,
       false,
       false},
      {"rising into a ceiling is put under it",
       {0, 0},
       {0, 1},
       {0, 0.9f},
       5,
       0.5f,
       false,
       0,
       {0, (0.9f - 0.5f) - 0.4f},
       {0, 0},
       0,
       true,
       false,
       false,
       false},
      {"a corner-only overlap is not detected",
       {0, 0},
       {1, -1},
       {0.6f, -0.45f},
       0.4f,
       0.1f,
       false,
       0,
       {0, 0},
       {1, -1},
       0,
       false,
       false,
       false,
       false},
      {"no horizontal speed, no horizontal test",
       {0, 0},
       {0, 0},
       {0.5f, 0},
       0.3f,
       0.4f,
       false,
       0,
       {0, 0},
       {0, 0},
       0,
       false,
       false,
       false,
       false},
      {"running into a solid wall stops",
       {0, 0},
       {3, 0},
       {0.5f, 0},
       0.3f,
       0.4f,
       false,
       0,
       {(0.5f - 0.3f) - 0.3f, 0},
       {0, 0},
       0,
       false,
       false,
       false,
       true},
      {"running left pushes a standing player",
       {0, 0},
       {-3, 0},
       {-0.5f, 0},
       0.3f,
       0.4f,
       true,
       0,
       {(-0.5f + 0.3f) + 0.3f, 0},
       {-3, 0},
       -3,
       false,
       false,
       true,
       false},
      {"a player already moving away is left alone",
       {0, 0},
       {-3, 0},
       {-0.5f, 0},
       0.3f,
       0.4f,
       true,
       1,
       {(-0.5f + 0.3f) + 0.3f, 0},
       {-3, 0},
       1,
       false,
       false,
       true,
       false},
      {"pushing a slower player the same way speeds it up",
       {0, 0},
       {4, 0},
       {0.5f, 0},
       0.3f,
       0.4f,
       true,
       1,
       {(0.5f - 0.3f) - 0.3f, 0},
       {4, 0},
       4,
       false,
       false,
       false,
       true},
      {"the horizontal test uses the lifted position",
       {0, 0.35f},
       {2, -1},
       {0, -0.5f},
       5,
       0.5f,
       false,
       0,
       {0, 0.4f},
       {2, 0},
       0,
       false,
       true,
       false,
       false},
  };
  for (const HitCase& c : cases) {
    Box box = MakeBox(c.pos, 0.3f, 0.4f);
    box.speed = c.speed;
    Box other = MakeBox(c.otherPos, c.otherRw, c.otherRh);
    other.canPush = c.otherCanPush;
    other.speed.x = c.otherSpeedX;
    box.HandleHit(other);
    // The wall case expects (0.5f - 0.3f) - 0.3f, about -0.1: the wall's left edge less the half
    // width. The same subtraction in another order could round differently and fail this exact
    // comparison.
    EXPECT_EQ(box.pos, c.pos2) << c.name << " pos " << box.pos.x << "," << box.pos.y;
    EXPECT_EQ(box.speed, c.speed2) << c.name;
    EXPECT_EQ(other.speed.x, c.otherSpeedX2) << c.name;
    EXPECT_EQ(box.hitTop, c.top) << c.name;
    EXPECT_EQ(box.hitBottom, c.bottom) << c.name;
    EXPECT_EQ(box.hitLeft, c.left) << c.name;
    EXPECT_EQ(box.hitRight, c.right) << c.name;
  }
}

TEST_F(BoxTest, HandleHitClearsTheFlagsOfTheLastCall) {
  Box box = MakeBox({0, 0.35f}, 0.3f, 0.4f);
  box.speed = {0, -1};
  Box floor = MakeBox({0, -0.5f}, 5, 0.5f);
  Box far = MakeBox({10, 10}, 1, 1);
  box.HandleHit(floor);
  EXPECT_TRUE(box.hitBottom);
  // The far box touches nothing, yet the call resets hitBottom. The flags describe the latest call
  // only, so a caller that tests several boxes must collect them after each one.
  box.HandleHit(far);
  EXPECT_FALSE(box.hitBottom);
}

TEST_F(BoxTest, CheckStandReachesOneHundredthAboveAnEnabledBox) {
  Box* floor = AddStone({0, -0.5f}, 5, 0.5f);  // top at 0
  struct Case {
    const char* name;
    // The gap between the box's bottom and the floor's top; a negative gap means that the box has
    // sunk in.
    float bottomAbove;
    bool standing;
  } cases[] = {
      {"resting exactly", 0.0f, true},
      {"0.005 above", 0.005f, true},
      {"0.015 above", 0.015f, false},
      {"sunk in", -0.2f, true},
  };
  for (const Case& c : cases) {
    // The centre lies half a height above the bottom, so a gap of 0.005 gives y 0.405.
    Box box = MakeBox({0, c.bottomAbove + 0.4f}, 0.3f, 0.4f);
    EXPECT_EQ(box.CheckStand(), c.standing) << c.name;
  }
  floor->enable = false;
  Box box = MakeBox({0, 0.4f}, 0.3f, 0.4f);
  EXPECT_FALSE(box.CheckStand()) << "a disabled box carries nothing";
}

TEST_F(BoxTest, HandleMoveIntegratesThenDropsUpwardSpeedWhenStillStanding) {
  AddStone({0, -0.5f}, 5, 0.5f);
  Box box = MakeBox({0, 0.4f}, 0.3f, 0.4f);
  box.a = {10, 20};
  // The speed is updated first and the position then uses the new speed: x gets 10 * 0.02 = 0.2
  // and moves by 0.2 * 0.02 = 0.004. Upwards, 0.4 * 0.02 = 0.008 stays within the standing band,
  // so that speed is dropped.
  box.HandleMove(0.02f);
  EXPECT_EQ(box.speed.x, 0.0f + 10.0f * 0.02f);
  EXPECT_EQ(box.pos.x, 0.0f + box.speed.x * 0.02f);
  // 0.4 upward is too little to leave the 0.01 band in one step.
  EXPECT_EQ(box.speed.y, 0.0f);
  // The acceleration is used up by the step, so a lasting force has to be applied again before
  // each one.
  EXPECT_EQ(box.a, Vector2(0, 0));

  Box jumper = MakeBox({0, 0.4f}, 0.3f, 0.4f);
  // 700 * 0.02 gives a speed of 14 and a rise of 0.28, well clear of the band.
  jumper.a = {0, 700};
  jumper.HandleMove(0.02f);
  EXPECT_EQ(jumper.speed.y, 700.0f * 0.02f) << "a kick that lifts more than 0.01 keeps its speed";

  Box falling = MakeBox({0, 0.4f}, 0.3f, 0.4f);
  // The box sinks by 0.002 and still stands. HandleMove leaves the downward speed alone; it is
  // HandleHit that ends a fall.
  falling.speed = {0, -0.1f};
  falling.HandleMove(0.02f);
  EXPECT_EQ(falling.speed.y, -0.1f) << "a standing box keeps a downward speed";
}

TEST_F(BoxTest, ViewOperationsRunInOrderOnTheView) {
  Box box = MakeBox({0, 0}, 1, 1);
  std::vector<int> order;
  box.AddOp([&](IBoxView&) { order.push_back(1); });
  box.AddOp([&](IBoxView&) { order.push_back(2); });
  // The operations under test ignore the view, so empty overrides are enough to satisfy the
  // interface.
  struct NoView : IBoxView {
    void SetAnima(ANIMA_TYPE) override {}
    void ResetAnima() override {}
    void SetSpriteVisible(bool) override {}
    void SetViewActive(bool) override {}
  } view;
  box.RunOps(view);
  // The second run adds nothing to order, which shows that the first one emptied the queue.
  box.RunOps(view);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

}  // namespace
