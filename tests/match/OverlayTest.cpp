// The views over a match: camera limits, hit-point bar, countdown, ranking rows and time,
// red-light pulse, sync indicator, bar widget, and the players' labels across two matches.
#include <cmath>

#include "bus/JMsg.h"
#include "engine/input/Input.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIEvents.h"
#include "match/CameraUpt.h"
#include "players/PlayerBox.h"
#include "sim/ITimer.h"
#include "sim/World.h"
#include "tests/match/MatchFixture.h"
#include "ui/CUITouchTrigger.h"
#include "ui/UIMgr.h"
#include "ui/UIRedLight.h"
#include "ui/UIScore.h"
#include "ui/UISync.h"
#include "ui/WGBar.h"
#include "view/HpMono.h"
#include "view/JHpBar.h"
#include "view/JTimeUpt.h"
#include "view/LabelMono.h"

namespace {
// Checks the views laid over a match by feeding them and then reading back positions, texts and
// alpha values after a set number of engine frames. Input reaches a view in three ways: direct
// calls on the component, messages sent through JMsg, and bytes pushed into the scripted relay
// socket of a running host. Many expectations hold only at an exact frame, so the counts given to
// Frames are part of what is tested. Each test starts from the fixture's camera and canvas, and
// some replace that scene by loading StageTest.
class OverlayTest : public MatchFixture {};

TEST_F(OverlayTest, CameraStaysWithinTheLimits) {
  struct Case {
    const char* name;
    Vector3 target;
    float top, bottom, left, right;
    Vector3 camera;
  };
  // The camera's z stays at the fixture's -6, since only x and y follow the target. With crossed
  // limits a target at -5 meets left 2 and bottom 3 and gives (2, 3), while one at 5 meets right
  // -2 and top 1 and gives (-2, 1). std::clamp is undefined for such limits, so the order of the
  // comparisons matters.
  const Case cases[] = {
      {"right of the right limit", {10, 0, 0}, 4, 2, -2, 1, {1, 2, -6}},
      {"inside", {0, 3, 0}, 4, 2, -2, 1, {0, 3, -6}},
      {"below and left", {-9, -9, 0}, 4, 2, -2, 1, {-2, 2, -6}},
      {"crossed limits, below both: the lower one", {-5, -5, 0}, 1, 3, 2, -2, {2, 3, -6}},
      {"crossed limits, above both: the upper one", {5, 5, 0}, 1, 3, 2, -2, {-2, 1, -6}},
  };
  Object* target = Object::Create("target");
  auto* follower = camera->AddComponent<CameraUpt>();
  follower->target = target;
  for (const Case& c : cases) {
    target->localPosition = c.target;
    follower->top = c.top;
    follower->bottom = c.bottom;
    follower->left = c.left;
    follower->right = c.right;
    // One frame has to bring the camera all the way to the clamped place; a smoothed follow would
    // fail the exact comparison.
    Frames(1);
    EXPECT_EQ(camera->localPosition, c.camera) << c.name;
  }
  follower->target = nullptr;
  Vector3 still = camera->localPosition;
  Frames(1);
  EXPECT_EQ(camera->localPosition, still) << "no target, no move";
}

TEST_F(OverlayTest, HpBarShrinksFromTheRight) {
  Object* bar = Resources::Instantiate("hpBar", nullptr);
  auto* hp = bar->GetComponent<JHpBar>();
  ASSERT_NE(hp, nullptr);
  ASSERT_NE(hp->fgTrans, nullptr);
  hp->widthMax = 1.0f;
  hp->SetVal(0.5f);
  EXPECT_EQ(hp->fgTrans->localScale.x, 0.5f);
  // The fill is scaled about its centre, so it must also move left by half of what it lost: (1 -
  // 0.5) / 2 = 0.25. Its left edge stays at -0.25 - 0.25 = -0.5, where the full bar has it.
  EXPECT_EQ(hp->fgTrans->localPosition, (Vector3{-0.25f, 0.0f, 0.0f}));
}

TEST_F(OverlayTest, HpHolderFollowsItsOwnPlayerOnly) {
  GameMono* host = StartHost(true);
  // A debug host has its world and both players after the single frame StartHost runs, without any
  // byte pushed to the socket.
  ASSERT_TRUE(host->isReady);
  auto* mine = static_cast<PlayerBox*>(host->w->Player(0));
  auto* other = static_cast<PlayerBox*>(host->w->Player(1));
  Object* holder = Object::Create("holder");
  auto* hp = holder->AddComponent<HpMono>();
  hp->Set(mine);
  ASSERT_TRUE(hp->hpBar);
  Object* fill = hp->hpBar->fgTrans;
  EXPECT_EQ(hp->hpBar->object()->localPosition, (Vector3{0.0f, 1.0f, 0.0f}));
  // Taken before any message is sent, so the later checks are relative to the starting width.
  float full = fill->localScale.x;
  other->data->hp = 10;
  // The message is not addressed to one holder; the record it carries is what lets a holder tell
  // its own player from another.
  JMsg::instance().SendMsg(GameEvent::PLAYER_DATA_UPT, other->data.get());
  EXPECT_EQ(fill->localScale.x, full) << "another player's record changes nothing";
  mine->data->hp = 25;
  JMsg::instance().SendMsg(GameEvent::PLAYER_DATA_UPT, mine->data.get());
  // 25 hit points leave a quarter of the starting width, so the full bar stands for 100.
  EXPECT_EQ(fill->localScale.x, full * 0.25f);
}

TEST_F(OverlayTest, TouchAreaCallsWhileAFingerOrThePointerIsOverIt) {
  Object* area = Object::Create("area", Object::FindInScene("UICanvas"));
  area->AddComponent<RectTransform>()->SetSize({200.0f, 200.0f});
  auto* trigger = area->AddComponent<CUITouchTrigger>();
  int calls = 0;
  trigger->Set([&] { ++calls; });
  Rect r = area->GetComponent<RectTransform>()->ScreenRect();
  Vector2 inside{r.x + 10.0f, r.y + 10.0f};
  Vector2 outside{r.x - 50.0f, r.y - 50.0f};
  Input::QueuePointer(outside);
  Frames(3);
  EXPECT_EQ(calls, 0);
  Input::QueuePointer(inside);  // not pressed: hovering is enough
  Frames(3);
  EXPECT_EQ(calls, 3) << "every frame, no edge";
  // The pointer leaves first, so the fourth call can come only from the finger.
  Input::QueuePointer(outside);
  Input::QueueTouch(2, TouchPhase::Began, inside);
  Frames(1);
  EXPECT_EQ(calls, 4);
  // A direct call runs the callback at once, with no frame in between.
  trigger->OnTouchDown();
  EXPECT_EQ(calls, 5);
}

TEST_F(OverlayTest, MatchOverlaysNeverCoverAButton) {
  ASSERT_TRUE(SceneManager::LoadScene("StageTest"));
  Frames(4);
  ASSERT_NE(UIMgr::instance().OpenUI<UIRedLight>(), nullptr);
  JMsg::instance().SendMsg(GameEvent::SYNC_BEGIN);  // the sync indicator stays up
  Frames(1);
  for (const char* name : {"ctlLeft", "ctlRight", "ctlJump", "ctlCatch", "ctlShow", "btnBack", "btnStage0"}) {
    Object* button = SceneManager::FindObject(name);
    ASSERT_NE(button, nullptr) << name;
    Rect r = button->GetComponent<RectTransform>()->ScreenRect();
    // The hit must be the button itself: an overlay graphic that takes touches and lies on top
    // would be returned instead. This is why a full-screen view has to refuse touches, as
    // RedLightPulses checks for its image.
    Component* hit = UIEvents::HitTest({r.x + r.width * 0.5f, r.y + r.height * 0.5f});
    ASSERT_NE(hit, nullptr) << name;
    EXPECT_EQ(hit->object(), button) << name << " is under " << hit->object()->name();
  }
  JMsg::instance().SendMsg(GameEvent::SYNC_END);
}

TEST_F(OverlayTest, CountdownShowsWholeStepsAndNothingAtZero) {
  struct Timer : ITimer {
    int t = 0;
    bool IsDie() override { return false; }
    int GetTime() override { return t; }
  } timer;
  Object* item = Resources::Instantiate("boxModel/RandomItemBox", nullptr);
  auto* countdown = item->GetComponent<JTimeUpt>();
  ASSERT_NE(countdown, nullptr);
  countdown->SetTimer(&timer);
  const std::pair<int, const char*> cases[] = {{0, ""}, {12, "12"}, {-3, ""}, {500, "500"}};
  // The view polls the timer as frames run, so changing t and running one frame is enough. Zero
  // and negative times both give an empty text, not "0" or "-3".
  for (auto [t, shown] : cases) {
    timer.t = t;
    Frames(1);
    EXPECT_EQ(countdown->text->text, shown) << t;
  }
}

TEST_F(OverlayTest, RankingAndTime) {
  using Rows = std::vector<UIScore::ScoreData>;
  EXPECT_EQ(UIScore::Rank(Rows{{"a", 0}, {"b", 2}, {"", 5}, {"c", 1}, {"d", 2}}).size(), 4u)
      << "an empty name is not listed";
  // A score here is a finishing place, with 0 for not finished, so a plain ascending sort would
  // wrongly put "a" first. The sort also has to be stable to keep "b" before "d", both at 2.
  Rows ranked = UIScore::Rank(Rows{{"a", 0}, {"b", 2}, {"c", 1}, {"d", 2}});
  std::vector<std::string> order;
  for (auto& r : ranked) order.push_back(r.name);
  EXPECT_EQ(order, (std::vector<std::string>{"c", "b", "d", "a"}))
      << "the first to reach the goal on top, ties in player order, players still playing last";
  EXPECT_EQ(UIScore::PlaceText(0), "—") << "not reached the goal yet";
  EXPECT_EQ(UIScore::PlaceText(2), "2");

  // Times are in frames at 30 a second, rounded down: 3599 / 30 is 119 whole seconds, shown as
  // 01:59. Minutes run on past 59 instead of turning into hours, and anything negative shows as
  // zero, down to INT32_MIN, which cannot be negated in an int.
  const std::pair<int, const char*> times[] = {{3599, "01:59"},      {29, "00:00"}, {75 * 30, "01:15"},
                                               {3600 * 30, "60:00"}, {-1, "00:00"}, {INT32_MIN, "00:00"}};
  for (auto [frames, shown] : times) EXPECT_EQ(UIScore::FormatTime(frames), shown) << frames;
}

TEST_F(OverlayTest, ScoreRowsFollowTheRoomAndThePlayersInPlay) {
  // Two names for a room of three: slot 1 is empty and slot 2 has no entry at all.
  RoomMgr::instance().playerNameList = {{"ann", "u1"}, {"", "u2"}};
  GameMono* host = StartHost(false, Room(3));
  ASSERT_TRUE(host->isReady);
  UIScore* score = UIMgr::instance().OpenUI<UIScore>();
  ASSERT_NE(score, nullptr);
  socket->Push({0});
  // Players 0 and 2 run (enter play); player 1, whose room name is empty, too.
  socket->Push(FramesOf(4, 3, 0x02));
  Frames(12);
  EXPECT_EQ(score->name[0]->text, "ann");
  // Rows are filled in ranking order, not by slot. Slot 1 drops out for its empty name, so slot 2
  // moves up into the second row with the placeholder name.
  EXPECT_EQ(score->name[1]->text, "???") << "a slot past the room's list";
  EXPECT_EQ(score->score[0]->text, "—") << "no place before the goal";
  EXPECT_FALSE(score->textTime->text.empty());
}

TEST_F(OverlayTest, ALocalMatchNamesItsPlayersP1AndP2NotTheLastOnlineRoomsPlayers) {
  RoomMgr::instance().playerNameList = {{"ann", "u1"}, {"bob", "u2"}};
  // StartHost writes to RoomMgr only outside debug mode, so the names set above are still there
  // while the local match runs.
  GameMono* host = StartHost(true);
  ASSERT_TRUE(host->isReady);
  UIScore* score = UIMgr::instance().OpenUI<UIScore>();
  ASSERT_NE(score, nullptr);
  socket->Push(FramesOf(4, 2, 0x02));
  Frames(12);
  EXPECT_EQ(score->name[0]->text, "P1");
  EXPECT_EQ(score->name[1]->text, "P2");
}

TEST_F(OverlayTest, RedLightPulses) {
  UIRedLight* red = UIMgr::instance().OpenUI<UIRedLight>();
  ASSERT_NE(red, nullptr);
  ASSERT_NE(red->image, nullptr);
  // The image lies over the match, so it must let touches through to the controls below.
  EXPECT_FALSE(red->image->TakesTouches());
  Frames(1);
  EXPECT_EQ(red->image->color.a, 0.0f);
  JMsg::instance().SendMsg(GameEvent::RED_LIGHT);
  // The first frame after the message still shows 0; then alpha climbs 0.06 a frame to 0.3 and
  // falls at the same rate. The list stops at 0.12, so the next message arrives while the pulse is
  // running.
  const float expected[] = {0, 0.06f, 0.12f, 0.18f, 0.24f, 0.3f, 0.24f, 0.18f, 0.12f};
  for (float a : expected) {
    Frames(1);
    EXPECT_NEAR(red->image->color.a, a, 1e-6f);
  }
  JMsg::instance().SendMsg(GameEvent::RED_LIGHT);  // during a pulse: starts over
  Frames(1);
  EXPECT_EQ(red->image->color.a, 0.0f);
  // A whole pulse needs about ten frames after its first, so twenty are enough to finish it; time
  // is then back at its idle value of -1.
  Frames(20);
  EXPECT_EQ(red->image->color.a, 0.0f);
  EXPECT_EQ(red->time, -1);
}

TEST_F(OverlayTest, SyncIndicatorStaysForTheWholeCatchUp) {
  UISync* sync = UIMgr::instance().OpenUI<UISync>();
  ASSERT_NE(sync, nullptr);
  EXPECT_TRUE(sync->isVisible());
  Frames(2);
  EXPECT_FALSE(sync->isVisible()) << "up for two frames after it opens";
  JMsg::instance().SendMsg(GameEvent::SYNC_BEGIN);
  // Far longer than the two frames the indicator gets on opening, so only the begin message can be
  // keeping it up.
  Frames(100);
  EXPECT_TRUE(sync->isVisible());
  // The end does not hide it at once: it stays for one more frame and is gone after the second.
  JMsg::instance().SendMsg(GameEvent::SYNC_END);
  Frames(1);
  EXPECT_TRUE(sync->isVisible());
  Frames(1);
  EXPECT_FALSE(sync->isVisible());
}

TEST_F(OverlayTest, BarGlidesAtLeastOneUnitAFrameAndSnaps) {
  struct Case {
    int from, to, next;
  };
  // Each step is 5% of the distance left: 1500 gives 75 and 100 gives 5. At 10 left that is only
  // 0.5, so the step is raised to one unit, in either direction, or whole-number widths would stop
  // short. At a distance of 3 it still moves by one; at 2 it lands on the target.
  const Case steps[] = {{0, 1500, 75},      {1400, 1500, 1405}, {1490, 1500, 1490 + 1},
                        {1497, 1500, 1498}, {1498, 1500, 1500}, {10, 0, 9}};
  for (const Case& c : steps) EXPECT_EQ(WGBar::NextWidth(c.from, c.to, 0.05f), c.next) << c.from << "->" << c.to;

  Object* o = Object::Create("bar", Object::FindInScene("UICanvas"));
  o->AddComponent<RectTransform>();
  Object* fg = Object::Create("fg", o);
  auto* fill = fg->AddComponent<RectTransform>();
  fill->SetSize({0.0f, 20.0f});
  auto* bar = o->AddComponent<WGBar>();
  bar->fg = fill;
  int finished = 0;
  bar->SetVal(1.0f, true, [&] { ++finished; });
  int frames = 0;
  // The cap turns a glide that never arrives into a failed check instead of an endless loop.
  while (bar->isAnima && frames < 1000) {
    Frames(1);
    ++frames;
  }
  EXPECT_LT(frames, 1000) << "a rising fill never stalls";
  EXPECT_EQ(fill->size().x, 1500.0f);
  // Only the width is animated; the height set above must survive.
  EXPECT_EQ(fill->size().y, 20.0f);
  EXPECT_EQ(finished, 1);
}

TEST_F(OverlayTest, LabelsBelongToTheirMatchAndTheCurrentCanvas) {
  // Searches the object tree itself, with a stack in place of recursion, so a label is counted
  // whatever its parent. Objects already marked destroyed are skipped.
  auto labels = [] {
    std::vector<LabelMono*> out;
    for (Object* root : Engine::Get().RootsInDrawOrder()) {
      std::vector<Object*> stack{root};
      while (!stack.empty()) {
        Object* o = stack.back();
        stack.pop_back();
        if (auto* l = o->GetComponent<LabelMono>(); l && !o->isDestroyed()) out.push_back(l);
        for (auto& c : o->children()) stack.push_back(c.get());
      }
    }
    return out;
  };
  RoomMgr::instance().playerNameList = {{"ann", "u1"}, {"bob", "u2"}};
  // The second load replaces the first match's scene, so labels that outlived it would raise the
  // count above two.
  for (int match = 0; match < 2; ++match) {
    ASSERT_TRUE(SceneManager::LoadScene("StageTest"));
    Frames(4);
    auto now = labels();
    ASSERT_EQ(now.size(), 2u) << "match " << match << ": one label per player, none left from before";
    // Looked up again after each load, because the canvas belongs to the scene just loaded.
    Object* canvas = SceneManager::FindObject("UICanvas");
    for (LabelMono* l : now) {
      EXPECT_EQ(l->object()->parent(), canvas) << "match " << match;
      // A local match names its own players, whatever the last online room was.
      EXPECT_EQ(l->text->text, l->player->id == 0 ? "P1" : "P2");
    }
  }
}
}  // namespace
