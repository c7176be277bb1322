// A player's frames: its action byte through the state machines into speed and position.
#include <climits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "bus/BusEvents.h"
#include "bus/JMsg.h"
#include "players/AtkDataMgr.h"
#include "players/GameRuleTest.h"
#include "players/PlayerBox.h"
#include "sim/JStone.h"
#include "sim/World.h"
#include "tests/sim/RecordingHost.h"
#include "tests/sim/RecordingView.h"

namespace {

// Bits of the action byte, combined with OR: left and right together are 0x03.
constexpr uint8_t kLeft = 0x01, kRight = 0x02, kJump = 0x04, kShow = 0x10, kHide = 0x80;

// Records the battle events players report.
class RecordingRule : public GameRuleTest {
 public:
  // Keeps the raw player pointer, which a test may compare for as long as the world that made the
  // player is alive.
  void SendEvent(PlayerBox* player, BATTLE_EVENT gEvent, int iVal) override {
    events.push_back({player, gEvent, iVal});
  }
  struct Event {
    PlayerBox* player;
    BATTLE_EVENT gEvent;
    int iVal;
  };
  std::vector<Event> events;
};

// A flat floor whose top is at y = 0 and a birth point standing on it.
struct Course {
  Course() {
    auto r = std::make_unique<RecordingRule>();
    // Taken before the move below, which hands the rule to the world and leaves r empty.
    rule = r.get();
    world = std::make_unique<World>(std::move(r), host, WorldContext::Process());
    host.world = world.get();
    // The position is the centre: a height of 1 around y = -0.5 puts the top at 0, and a width of
    // 80 reaches from x = -40 to 40.
    world->AddStaticBox(JStone{80, 1, STONE_DATA{}, {0, -0.5f}});
    STONE_DATA birth;
    birth.boxType = BOX_TYPE::birthPoint;
    // Sets the world's birthPos, where the fall and death tests expect the player to reappear.
    world->AddStaticBox(JStone{1, 1, birth, {0, 0.4f}});
    player = world->AddPlayerBox(0);
  }

  // One relay frame: the byte to the player, then one step.
  void Frame(uint8_t b) {
    // The byte goes in before the step, so the state it selects is already in force when the world
    // moves the player. Collect comes last, because the host's sounds stay empty until the step's
    // outputs are handed over.
    player->Action(b);
    world->Update(0.02f);
    host.Collect();
  }
  // Enters play and settles on the floor.
  void EnterPlay() {
    // An empty byte is enough to bring the hidden player to idle.
    Frame(0);
    // Discards the operations queued on entering, so that a later Drain is not mixed up with "show
    // sprite".
    view.Drain(*player);
  }
  void RunAs(PlayerStateType state, float speedX) {
    EnterPlay();
    player->stateMgr->ChangeState(state);
    // Set after the state change, so that nothing done on entering the state can alter the
    // starting speed.
    player->speed.x = speedX;
  }

  // Declared before the world that uses it, and therefore destroyed after it.
  RecordingHost host;
  // Owned by the world; valid as long as the world is.
  RecordingRule* rule;
  std::unique_ptr<World> world;
  PlayerBox* player;
  RecordingView view;
};

// Every test gets a new Course, but the message bus and the attack records belong to the process.
// Tests that touch those must remove their listeners and restore the values themselves.
class PlayerBoxTest : public ::testing::Test, protected Course {};

TEST_F(PlayerBoxTest, StartsHiddenAndEntersPlayAtItsFirstVisibleFrame) {
  EXPECT_EQ(player->MainState(), PlayerStateType::hide);
  EXPECT_EQ(player->SubState(), PlayerSubStateType::none);
  EXPECT_TRUE(player->canPush);
  EXPECT_EQ(player->boxType, BOX_TYPE::player);
  int enters = 0;
  int token;
  // The address of a local serves as the listener's identity, so RemoveMsg needs the same one. It
  // has to run before the test ends, because the lambda refers to a local counter.
  JMsg::instance().ListenMsg(GameEvent::PLAYER_ENTER, MsgToken(&token), [&] { ++enters; });
  Frame(0);
  EXPECT_EQ(player->MainState(), PlayerStateType::idle);
  EXPECT_TRUE(player->enable);
  EXPECT_EQ(view.Drain(*player), (std::vector<std::string>{"show sprite"}));
  EXPECT_EQ(enters, 1);
  JMsg::instance().RemoveMsg(GameEvent::PLAYER_ENTER, MsgToken(&token));
}

TEST_F(PlayerBoxTest, AHiddenPlayerStaysOutAndAnnouncesItsExitEveryFrame) {
  int exits = 0;
  int token;
  JMsg::instance().ListenMsg(GameEvent::PLAYER_EXIT, MsgToken(&token), [&] { ++exits; });
  for (int i = 0; i < 3; ++i) {
    Frame(kHide);
    EXPECT_EQ(view.Drain(*player), (std::vector<std::string>{"hide sprite"}));
  }
  // Three hidden frames give three messages: the exit is announced per frame, not just on the
  // change into hiding.
  EXPECT_EQ(exits, 3);
  EXPECT_FALSE(player->enable);
  EXPECT_EQ(player->MainState(), PlayerStateType::hide);
  JMsg::instance().RemoveMsg(GameEvent::PLAYER_EXIT, MsgToken(&token));
}

TEST_F(PlayerBoxTest, RunningReachesTheLimitAfterSeventeenMoves) {
  EnterPlay();
  Frame(kRight);  // idle -> move
  EXPECT_EQ(player->MainState(), PlayerStateType::move);
  EXPECT_EQ(player->speed.x, 0.0f);
  // A move adds 0.3, so sixteen give about 4.8, still below the limit. The seventeenth would reach
  // 5.1 and is cut to exactly 5. The frame before the loop only changed the state and added no
  // speed.
  for (int i = 0; i < 16; ++i) Frame(kRight);
  EXPECT_LT(player->speed.x, 5.0f);
  Frame(kRight);
  EXPECT_EQ(player->speed.x, 5.0f);
  Frame(kRight);
  EXPECT_EQ(player->speed.x, 5.0f);
  EXPECT_FALSE(player->isLeft);
}

TEST_F(PlayerBoxTest, ActionBytesThatMeanTheSame) {
  struct Case {
    const char* name;
    uint8_t b;
    PlayerStateType state;
    float speedX;
    bool isLeft;
  } cases[] = {
      {"A and B: left wins", kLeft | kRight, PlayerStateType::move, -0.3f, true},
      {"F and G only: like nothing", 0x60, PlayerStateType::idle, 0.0f, false},
      {"nothing", 0x00, PlayerStateType::idle, 0.0f, false},
  };
  for (const Case& c : cases) {
    // A separate course per case, so that neither speed nor facing carries over from the previous
    // byte.
    Course fresh;
    fresh.EnterPlay();
    fresh.Frame(c.b);  // from idle: to move (or stay)
    fresh.Frame(c.b);  // the move state moves
    EXPECT_EQ(fresh.player->MainState(), c.state) << c.name;
    EXPECT_EQ(fresh.player->speed.x, c.speedX) << c.name;
    EXPECT_EQ(fresh.player->isLeft, c.isLeft) << c.name;
  }
}

TEST_F(PlayerBoxTest, OneMoreMoveAtFourPointNineEndsAtTheLimit) {
  RunAs(PlayerStateType::move, 4.9f);
  // 4.9 + 0.3 would be 5.2. Action is called without a world step, so the speed read is what the
  // state left.
  player->Action(kRight);
  EXPECT_EQ(player->speed.x, 5.0f);
}

TEST_F(PlayerBoxTest, BrakingTakesSixTenthsAStepAndNeverCrossesZero) {
  struct Case {
    // A braking step takes 0.3 twice, and the expected values are written the same way because the
    // comparison is exact and a single 0.6 could round differently. From 1.0 the speed goes to
    // about 0.4, then to 0 where a plain subtraction would end near -0.2.
    float from, after1, after2;
  } cases[] = {
      {1.0f, (1.0f - 0.3f) - 0.3f, 0.0f},   {0.5f, 0.0f, 0.0f}, {0.2f, 0.0f, 0.0f}, {-0.5f, 0.0f, 0.0f},
      {-1.0f, (-1.0f + 0.3f) + 0.3f, 0.0f}, {0.0f, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    player->speed.x = c.from;
    player->CrossToStop();
    EXPECT_EQ(player->speed.x, c.after1) << "from " << c.from;
    player->CrossToStop();
    EXPECT_EQ(player->speed.x, c.after2) << "from " << c.from;
  }
}

TEST_F(PlayerBoxTest, ReleasingWhileRunningGoesIdleAndBrakesFromTheNextFrame) {
  RunAs(PlayerStateType::move, 3.0f);
  // This call only switches the state, so the speed is still 3. The idle state does the braking on
  // the next call.
  player->Action(0);
  EXPECT_EQ(player->MainState(), PlayerStateType::idle);
  EXPECT_EQ(player->speed.x, 3.0f);
  player->Action(0);
  EXPECT_EQ(player->speed.x, (3.0f - 0.3f) - 0.3f);
}

TEST_F(PlayerBoxTest, ShowWhileRunningPosesAtOnceAndBrakes) {
  RunAs(PlayerStateType::move, 3.0f);
  player->Action(kShow);
  EXPECT_EQ(player->MainState(), PlayerStateType::show);
  EXPECT_EQ(player->speed.x, 3.0f);
  player->Action(kShow);
  EXPECT_EQ(player->speed.x, (3.0f - 0.3f) - 0.3f);
  std::vector<std::string> ops = view.Drain(*player);
  ASSERT_FALSE(ops.empty());
  EXPECT_EQ(ops[0], "anima 3") << "the pose plays the show animation";
  player->Action(0);
  EXPECT_EQ(player->MainState(), PlayerStateType::idle);
}

TEST_F(PlayerBoxTest, HoldingJumpJumpsLandsAndJumpsAgainAfterOneGroundFrame) {
  EnterPlay();
  float groundY = player->pos.y;
  Frame(kJump);
  EXPECT_EQ(player->MainState(), PlayerStateType::jump);
  EXPECT_EQ(host.sounds, (std::vector<std::string>{"jump"}));
  // The jump's acceleration of 700 over a 0.02 step would give 14; the expected speed is 0.6
  // lower.
  EXPECT_NEAR(player->speed.y, 13.4f, 1e-4f);
  float peak = player->pos.y;
  std::vector<PlayerStateType> states;
  // Eighty frames are 1.6 seconds, long enough for the player to come down and take off again with
  // the key held throughout.
  for (int i = 0; i < 80; ++i) {
    Frame(kJump);
    states.push_back(player->MainState());
    peak = std::max(peak, player->pos.y);
  }
  EXPECT_NEAR(peak - groundY, 3.1f, 0.15f);
  // Somewhere a landing frame ends in idle, and the next frame is a jump again.
  auto land = std::find(states.begin(), states.end(), PlayerStateType::idle);
  // Both checks are fatal because the iterator and its successor are read next, and either could
  // be the end of the list.
  ASSERT_NE(land, states.end());
  ASSERT_NE(land + 1, states.end());
  EXPECT_EQ(*(land + 1), PlayerStateType::jump);
}

TEST_F(PlayerBoxTest, LeftAndJumpFromIdleEndInJumpWithOneBrakingStep) {
  RunAs(PlayerStateType::idle, 1.0f);
  player->Action(kLeft | kJump);
  EXPECT_EQ(player->MainState(), PlayerStateType::jump);
  EXPECT_EQ(player->a.y, 700.0f);
  // The idle state brakes once before the jump takes over, and the left bit adds no speed. No
  // world step runs, so the acceleration of 700 is still waiting to be applied.
  EXPECT_EQ(player->speed.x, (1.0f - 0.3f) - 0.3f);
}

TEST_F(PlayerBoxTest, ShowAndJumpHaveNoEffectInTheAir) {
  EnterPlay();
  Frame(kJump);
  for (int i = 0; i < 5; ++i) {
    Frame(kShow | kJump);
    EXPECT_EQ(player->MainState(), PlayerStateType::jump);
  }
}

TEST_F(PlayerBoxTest, HideBitHidesFromAnyStateButAFlight) {
  RunAs(PlayerStateType::move, 2.0f);
  player->Action(kRight | kHide);
  EXPECT_EQ(player->MainState(), PlayerStateType::hide);

  PlayerBox* thrower = world->AddPlayerBox(1);
  // The first half left the player hidden, so it is put back to idle before being thrown.
  player->stateMgr->ChangeState(PlayerStateType::idle);
  player->speed = {4.0f, 0.0f};
  player->Throw(thrower);
  // The throw raises 4 to 9, well above the running limit of 5. That makes the last check
  // meaningful: a limit still in force would have cut it.
  EXPECT_EQ(player->speed, Vector2(9.0f, 20.0f)) << "the flight keeps any horizontal speed";
  player->Action(kHide);
  EXPECT_EQ(player->MainState(), PlayerStateType::throwing);
  EXPECT_EQ(player->speed.x, 9.0f) << "no speed limit while flying";
}

TEST_F(PlayerBoxTest, FallingBelowMinusFiveSendsThePlayerBack) {
  player->pos = {3, -5.0f};
  player->speed = {1, -2};
  player->OnMoveOver();
  // The border itself is still in bounds; the player goes back only when y is strictly below -5,
  // as at -5.001.
  EXPECT_EQ(player->pos, Vector2(3, -5.0f));
  player->pos = {3, -5.001f};
  player->OnMoveOver();
  EXPECT_EQ(player->pos, world->birthPos);
  EXPECT_EQ(player->speed, Vector2(1, -2)) << "speed is kept";
  EXPECT_EQ(view.Drain(*player).back(), "reset");
}

TEST_F(PlayerBoxTest, ScoringReportsOnceThroughTheRule) {
  RunAs(PlayerStateType::move, 2.0f);
  int scores = 0;
  int token;
  JMsg::instance().ListenMsg(GameEvent::SCORE, MsgToken(&token), [&] { ++scores; });
  player->GetScore();
  EXPECT_EQ(player->MainState(), PlayerStateType::idle);
  ASSERT_EQ(rule->events.size(), 1u);
  EXPECT_EQ(rule->events[0].player, player);
  EXPECT_EQ(rule->events[0].gEvent, BATTLE_EVENT::GetScore);
  EXPECT_EQ(rule->events[0].iVal, 0);
  view.Drain(*player);
  EXPECT_EQ(scores, 1);
  // With a rank already set, a second GetScore reaches neither the rule nor the bus, so both
  // counts stay at 1.
  player->rank = 1;
  player->GetScore();
  view.Drain(*player);
  EXPECT_EQ(rule->events.size(), 1u);
  EXPECT_EQ(scores, 1);
  JMsg::instance().RemoveMsg(GameEvent::SCORE, MsgToken(&token));
}

TEST_F(PlayerBoxTest, HurtKillsOnlyBelowZeroAndRefillsHitPoints) {
  player->pos = {7, 7};
  player->data->Hurt(nullptr, 100);
  EXPECT_EQ(player->data->hp, 0);
  EXPECT_EQ(player->pos, Vector2(7, 7)) << "exactly 0 is still alive";
  // Takes the hit points from 0 to -1, which is fatal: they are refilled to 100 and the player
  // returns to the birth point.
  player->data->Hurt(nullptr, 1);
  EXPECT_EQ(player->data->hp, 100);
  EXPECT_EQ(player->pos, world->birthPos);
  player->pos = {7, 7};
  // 100 minus the largest int still fits in an int, so the result is plainly negative and does not
  // wrap.
  player->data->Hurt(nullptr, INT_MAX);
  EXPECT_EQ(player->pos, world->birthPos) << "the largest int is fatal at once";
  EXPECT_EQ(player->data->hp, 100);

  PlayerBoxData* announced = nullptr;
  int token;
  // The listener is added after the damage was dealt, so it can hear the announcement only if that
  // waited in the queue until RunActions.
  JMsg::instance().ListenMsg(GameEvent::PLAYER_DATA_UPT, MsgToken(&token), [&](PlayerBoxData* d) { announced = d; });
  host.RunActions();
  EXPECT_EQ(announced, player->data.get()) << "hit points are announced on the host's queue";
  JMsg::instance().RemoveMsg(GameEvent::PLAYER_DATA_UPT, MsgToken(&token));
}

TEST_F(PlayerBoxTest, PlayersSharingARecordEachCoolItDownOncePerStep) {
  ATK_DATA& normal = *AtkDataMgr::instance().GetData(ATK_TYPE::normal);
  // A copy of the process-wide record, put back at the end so that later tests do not inherit the
  // changed cool-down.
  ATK_DATA saved = normal;
  PlayerBox* other = world->AddPlayerBox(1);
  EXPECT_EQ(other->data->atkData.get(), &normal);
  normal.curCdTime = 10;
  world->Update(0.02f);
  // Two players hold the same record and each takes 1 off in the step, so 10 becomes 8. The check
  // is not fatal, so the restore below runs even if it fails.
  EXPECT_EQ(normal.curCdTime, 8);
  normal = saved;
}

}  // namespace
