// The world's step: the order of the passes, the list pass over dead and new boxes, setup.
#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "players/GameRuleTest.h"
#include "players/PlayerBox.h"
#include "sim/JStone.h"
#include "sim/World.h"
#include "tests/sim/RecordingHost.h"

namespace {

using Trace = std::vector<std::string>;

// A box that writes its hooks and its integration into a shared trace.
class TracingBox : public Box {
 public:
  TracingBox(std::string name_, bool isStatic, World& w, Trace& trace_)
      : Box({0, 100}, 0.1f, 0.1f, isStatic, w, STONE_DATA{}), name(std::move(name_)), trace(trace_) {}
  // Unlike Upt, LaterUpt and OnMoveOver of TracingPlayer below, the hooks here only write the
  // trace and call no base version.
  void PreUpt() override { trace.push_back(name + ".pre"); }
  void Upt() override {
    trace.push_back(name + ".upt");
    // Runs after the trace entry, so whatever the callback adds or destroys shows up later in the
    // trace than this box's own ".upt". An empty std::function throws when called, hence the
    // check.
    if (onUpt) onUpt();
  }
  void LaterUpt() override { trace.push_back(name + ".later"); }
  void OnMoveOver() override { trace.push_back(name + ".move"); }

  std::string name;
  Trace& trace;
  std::function<void()> onUpt;
};

// A player that traces its hooks the same way.
class TracingPlayer : public PlayerBox {
 public:
  TracingPlayer(std::string name_, World& w, Trace& trace_)
      : PlayerBox(0, {0, 100}, 0.3f, 0.4f, false, w, STONE_DATA{}), name(std::move(name_)), trace(trace_) {}
  void PreUpt() override { trace.push_back(name + ".pre"); }
  void Upt() override {
    // The base hook comes first, so the player really goes through its own step and the entry is
    // written once that part is done.
    PlayerBox::Upt();
    trace.push_back(name + ".upt");
  }
  void LaterUpt() override {
    PlayerBox::LaterUpt();
    trace.push_back(name + ".later");
  }
  void OnMoveOver() override {
    PlayerBox::OnMoveOver();
    trace.push_back(name + ".move");
  }

  std::string name;
  Trace& trace;
};

class TracingRule : public GameRuleTest {
 public:
  explicit TracingRule(Trace& t) : trace(t) {}
  void Upt() override { trace.push_back("rule"); }
  Trace& trace;
};

class WorldTest : public ::testing::Test {
 protected:
  WorldTest() : world(std::make_unique<TracingRule>(trace), host, WorldContext::Process()) { host.world = &world; }

  // The world owns the box; the returned pointer is for looking at it. The downcast holds because
  // the object handed in is a TracingBox.
  TracingBox* AddTracing(const std::string& name) {
    auto box = std::make_unique<TracingBox>(name, true, world, trace);
    return static_cast<TracingBox*>(world.AddStaticBox(std::move(box)));
  }

  // Declared before the world on purpose: members are destroyed in reverse order, so the trace and
  // the host outlive the world, whose rule and boxes hold references to the trace.
  Trace trace;
  RecordingHost host;
  World world;
};

TEST_F(WorldTest, UpdateCountsStepsFromOne) {
  world.Update(0.02f);
  EXPECT_EQ(world.updateIdx, 1);
  // One step was made above, and nine more give 10.
  for (int i = 0; i < 9; ++i) world.Update(0.02f);
  EXPECT_EQ(world.updateIdx, 10);
  // Starts at the last int, so the next step must come out as INT_MIN. Signed overflow is
  // undefined in C++, so a plain signed increment gives no promise of that.
  world.updateIdx = INT_MAX;
  world.Update(0.02f);
  EXPECT_EQ(world.updateIdx, INT_MIN) << "wraps, as every client must";
}

// Each box runs its three hooks in a row before the next box starts. The two halves of the step
// differ in order: hooks go players first, while the integration goes static boxes first and
// players last.
TEST_F(WorldTest, StepRunsPlayersThenStaticHooksThenIntegratesAllThenTheRule) {
  AddTracing("s0");
  AddTracing("s1");
  auto player = std::make_unique<TracingPlayer>("p0", world, trace);
  // Put straight into the list because AddPlayerBox takes only an index and makes the player
  // itself, which would leave no place for the tracing type.
  world.playerList.push_back(std::move(player));
  world.Update(0.02f);
  EXPECT_EQ(trace, (Trace{"p0.pre", "p0.upt", "p0.later", "s0.pre", "s0.upt", "s0.later", "s1.pre", "s1.upt",
                          "s1.later", "s0.move", "s1.move", "p0.move", "rule"}));
}

// Two dead neighbours followed by a live box catch a pass that removes an entry and then still
// advances: it would skip "dead2" or "b". The dead ones must leave no hook and no move in the
// trace.
TEST_F(WorldTest, ListPassDropsAdjacentDeadBoxesAndStillRunsTheNextOne) {
  TracingBox* a = AddTracing("a");
  AddTracing("dead1")->Destory();
  AddTracing("dead2")->Destory();
  AddTracing("b");
  world.Update(0.02f);
  // An ASSERT, so that a wrong size ends the test before the list is indexed.
  ASSERT_EQ(world.staticBoxList.size(), 2u);
  EXPECT_EQ(world.staticBoxList[0].get(), a);
  EXPECT_EQ(trace, (Trace{"a.pre", "a.upt", "a.later", "b.pre", "b.upt", "b.later", "a.move", "b.move", "rule"}));
}

TEST_F(WorldTest, ABoxDiedDuringAStepIsMovedInThatStepAndDroppedAtTheNext) {
  TracingBox* a = AddTracing("a");
  // The box dies in the middle of its own hooks, yet ".later" and ".move" are still expected for
  // this step, and the list keeps its one entry until the next pass.
  a->onUpt = [a] { a->Destory(); };
  world.Update(0.02f);
  EXPECT_EQ(trace, (Trace{"a.pre", "a.upt", "a.later", "a.move", "rule"}));
  EXPECT_EQ(world.staticBoxList.size(), 1u);
  trace.clear();
  world.Update(0.02f);
  EXPECT_EQ(trace, (Trace{"rule"}));
  EXPECT_TRUE(world.staticBoxList.empty());
  // Dropped boxes stay alive for their views until the host lets them go.
  EXPECT_EQ(a->name, "a");
  // The last use of `a` has to come before this call, since the pointer can't be relied on once
  // the retired boxes are released.
  world.ReleaseRetired();
}

TEST_F(WorldTest, ABoxAddedDuringThePassRunsItsHooksAndMovesInTheSameStep) {
  TracingBox* shooter = AddTracing("shooter");
  shooter->onUpt = [&] {
    shooter->onUpt = nullptr;
    AddTracing("bullet");
  };
  world.Update(0.02f);
  EXPECT_EQ(trace, (Trace{"shooter.pre", "shooter.upt", "shooter.later", "bullet.pre", "bullet.upt", "bullet.later",
                          "shooter.move", "bullet.move", "rule"}));
}

TEST_F(WorldTest, StaticBoxViewsAreMadeThroughTheHostPlayerViewsAtOnce) {
  struct CountingRender : IRender<Box> {
    void AddBox(Box* b) override { added.push_back(b); }
    void OpUpdate() override {}
    void RenderUpdate() override {}
    std::vector<Box*> added;
  };
  auto render = std::make_unique<CountingRender>();
  CountingRender* r = render.get();
  World w(std::make_unique<GameRuleTest>(), host, WorldContext::Process(), std::move(render));
  host.world = &w;
  w.AddStaticBox(JStone{2, 1, STONE_DATA{}, {0, 0}});
  PlayerBox* p = w.AddPlayerBox(0);
  EXPECT_EQ(r->added, (std::vector<Box*>{p}));
  host.RunActions();
  ASSERT_EQ(r->added.size(), 2u);
  EXPECT_EQ(r->added[1], w.staticBoxList[0].get());
}

TEST_F(WorldTest, PlayersAppearAtTheBirthPointOrTheDefault) {
  World plain(std::make_unique<GameRuleTest>(), host, WorldContext::Process());
  EXPECT_EQ(plain.AddPlayerBox(0)->pos, Vector2(0.0f, -2.12f));

  World level(std::make_unique<GameRuleTest>(), host, WorldContext::Process());
  STONE_DATA birth;
  birth.boxType = BOX_TYPE::birthPoint;
  level.AddStaticBox(JStone{1, 1, birth, {1, 2}});
  level.AddStaticBox(JStone{1, 1, birth, {3, 4}});
  EXPECT_TRUE(level.staticBoxList.empty()) << "a birth point adds no box";
  PlayerBox* p = level.AddPlayerBox(0);
  EXPECT_EQ(p->pos, Vector2(3, 4)) << "the later birth point wins";
  EXPECT_EQ(p->rwidth, 0.3f);
  EXPECT_EQ(p->rheight, 0.4f);
  EXPECT_FALSE(p->isStatic);
}

TEST_F(WorldTest, CheckOutsideIsStrict) {
  struct Case {
    Vector2 p;
    bool outside;
  } cases[] = {{{40, 40}, false},     {{-40, -10}, false},   {{40.001f, 0}, true},
               {{0, -10.001f}, true}, {{-40.001f, 0}, true}, {{0, 40.001f}, true}};
  for (const Case& c : cases) EXPECT_EQ(world.CheckOutside(c.p), c.outside) << c.p.x << "," << c.p.y;
}

TEST_F(WorldTest, ADisabledPlayerStillLandsButNothingCollidesWithIt) {
  world.AddStaticBox(JStone{20, 1, STONE_DATA{}, {0, -0.5f}});  // floor, top at 0
  PlayerBox* low = world.AddPlayerBox(0);
  PlayerBox* high = world.AddPlayerBox(1);
  // With a half height of 0.4, `low` touches the floor at 0 and reaches up to 0.8, and `high` has
  // its lower edge at 0.85.
  low->pos = {0, 0.4f};
  high->pos = {0, 1.25f};  // resting just on top of `low`
  low->enable = false;
  low->speed = {0, -1};
  high->speed = {0, -1};
  // Landing leaves `low` with speed 0 at height 0.4. Gravity then gives -30 * 0.02 = -0.6, which
  // moves it by -0.012 to 0.388 in the same step, so the height checked is slightly under 0.4.
  for (int i = 0; i < 10; ++i) world.Update(0.02f);
  // Lifted onto the floor by the collision, then one step of gravity in the integration.
  EXPECT_EQ(low->pos.y, 0.4f + (0.0f + -30.0f * 0.02f) * 0.02f) << "the disabled player still stands on the floor";
  EXPECT_LT(high->pos.y, 1.2f) << "the other player falls through it";
}

TEST_F(WorldTest, AlllistIsStaticBoxesThenPlayers) {
  world.AddStaticBox(JStone{1, 1, STONE_DATA{}, {0, 0}});
  // Added between the two static boxes, so a list kept in order of adding would put the player
  // second and fail.
  PlayerBox* p = world.AddPlayerBox(0);
  world.AddStaticBox(JStone{1, 1, STONE_DATA{}, {5, 0}});
  std::vector<Box*> all = world.alllist();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0], world.staticBoxList[0].get());
  EXPECT_EQ(all[1], world.staticBoxList[1].get());
  EXPECT_EQ(all[2], p);
}

}  // namespace
