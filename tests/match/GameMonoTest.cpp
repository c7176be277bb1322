// The match host on the real engine: the local input it sends, the slot and the camera,
// catch-up runs, refused rooms, relay errors and what it lets go of when it is destroyed.
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>

#include <unistd.h>

#include "bus/JMsg.h"
#include "engine/input/Input.h"
#include "engine/platform/Settings.h"
#include "engine/sdl/VirtualPads.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "match/CameraUpt.h"
#include "match/LocalInput.h"
#include "players/PlayerBox.h"
#include "relay/Relay.h"
#include "session/StringTable.h"
#include "sim/World.h"
#include "tests/match/MatchFixture.h"
#include "ui/UIMgr.h"
#include "ui/UIMsgbox.h"
#include "ui/UIRejoin.h"
#include "ui/UIScore.h"
#include "view/JRender.h"

namespace {
// Views and buttons are looked up at the moment of each call, not kept as pointers. A view marked
// isDestroy counts as gone even while its list still holds it.
class GameMonoTest : public MatchFixture {
 protected:
  // The control pad of the match scenes, under the canvas.
  void AddPad() { ASSERT_NE(Resources::Instantiate("ui/ControlPad", Object::FindInScene("UICanvas")), nullptr); }
  // Gives the middle of the button's screen rectangle, in the coordinates a queued touch takes.
  // The button has to be in the scene already, so AddPad comes first.
  Vector2 Centre(const char* button) {
    Object* o = Object::FindInScene(button);
    Rect r = o->GetComponent<RectTransform>()->ScreenRect();
    return {r.x + r.width * 0.5f, r.y + r.height * 0.5f};
  }
  // Skips boxes marked for destruction, so after box->Destroy() a null result means that no new
  // box came up.
  UIMsgbox* OpenBox() {
    for (UIBase* v : UIMgr::instance().uiTopList)
      if (auto* box = dynamic_cast<UIMsgbox*>(v); box && !box->isDestroy) return box;
    return nullptr;
  }
  bool ScoreViewOpen() {
    for (UIBase* v : UIMgr::instance().uiList)
      if (dynamic_cast<UIScore*>(v) && !v->isDestroy) return true;
    return false;
  }
};

TEST_F(GameMonoTest, LocalInputIsSentOncePerChange) {
  struct Press {
    const char* button;  // touched, or null
    int key;             // held, or 0
  };
  struct Case {
    const char* name;
    std::vector<Press> presses;
    ScriptedSocket::Bytes sentWhileHeld;
  };
  // Left sets 0x01, right 0x02, jump 0x04, catch 0x08 and show 0x10. Left and jump pressed before
  // the same frame make one byte, 0x01 | 0x04 = 0x05, not 0x01 followed by 0x05.
  const Case cases[] = {
      {"left held for ten frames", {{"ctlLeft", 0}}, {0x01}},
      {"left and jump in one frame", {{"ctlLeft", 0}, {"ctlJump", 0}}, {0x05}},
      {"a button's key held without a touch", {{nullptr, 'd'}}, {0x02}},
      {"catch and show by keys", {{nullptr, 'j'}, {nullptr, 's'}}, {0x18}},
  };
  AddPad();
  GameMono* host = StartHost(true);
  ASSERT_TRUE(host->isReady);
  Frames(2);
  ASSERT_TRUE(socket->Sent().empty()) << "nothing is sent before the first change away from 0";
  for (const Case& c : cases) {
    // Sent() keeps growing through the cases, so this case's bytes are those past the count taken
    // here.
    size_t before = socket->Sent().size();
    int finger = 1;
    for (const Press& p : c.presses) {
      if (p.button) Input::QueueTouch(finger++, TouchPhase::Began, Centre(p.button));
      if (p.key) Input::QueueKey(p.key, true);
    }
    Frames(10);
    auto sent = socket->Sent();
    EXPECT_EQ(ScriptedSocket::Bytes(sent.begin() + static_cast<long>(before), sent.end()), c.sentWhileHeld) << c.name;
    // Counting from 1 again gives the same finger numbers as the press loop, so a touch ends the
    // finger that began it.
    finger = 1;
    for (const Press& p : c.presses) {
      if (p.button) Input::QueueTouch(finger++, TouchPhase::Ended, Centre(p.button));
      if (p.key) Input::QueueKey(p.key, false);
    }
    Frames(3);
    sent = socket->Sent();
    // One byte more than while held: sources released together before a frame drop to 0x00 at
    // once, with no byte for a half-released state.
    ASSERT_EQ(sent.size(), before + c.sentWhileHeld.size() + 1) << c.name;
    EXPECT_EQ(sent.back(), 0x00) << c.name << ": the release is sent once";
  }
}

TEST_F(GameMonoTest, AScriptedMatchSendsTheSameByteStreamAsEver) {
  // Touches and keys overlapping in every way the pad and the keyboard allow; the stream is
  // the one the match sent before the local input had one owner.
  AddPad();
  GameMono* host = StartHost(true);
  ASSERT_TRUE(host->isReady);
  auto touch = [&](int finger, const char* button, bool down) {
    Input::QueueTouch(finger, down ? TouchPhase::Began : TouchPhase::Ended, Centre(button));
  };
  const std::vector<std::function<void()>> steps = {
      [&] { touch(1, "ctlRight", true); },
      [&] { Input::QueueKey('w', true); },
      [&] { touch(2, "ctlLeft", true); },
      [&] { touch(1, "ctlRight", false); },
      [&] { Input::QueueKey('w', false), Input::QueueKey('j', true); },
      [&] { Input::QueueKey('s', true), Input::QueueKey('s', false); },  // a tap between two frames
      [&] { Input::QueueKey('j', false); },
      [&] { touch(2, "ctlLeft", false); },
  };
  for (const auto& step : steps) {
    step();
    Frames(3);
  }
  // Eight steps give nine bytes: right 0x02; w adds jump, 0x06; left joins, 0x07; right lifts,
  // 0x05; w goes as j comes, 0x09; the tap of s shows as 0x19 and then 0x09; j up, 0x01; left up,
  // 0x00. Left and right held together both stay set, as 0x07 shows.
  EXPECT_EQ(socket->Sent(), (ScriptedSocket::Bytes{0x02, 0x06, 0x07, 0x05, 0x09, 0x19, 0x09, 0x01, 0x00}));
}

TEST_F(GameMonoTest, FramesStepTheWorldAndTheSlotPointsTheCamera) {
  GameMono* host = StartHost(false, Room(2));
  ASSERT_TRUE(host->isReady);
  EXPECT_EQ(host->currPlayerId(), -1);
  socket->Push({1});  // the relay's slot byte: this client plays slot 1
  Frames(2);
  EXPECT_EQ(host->currPlayerId(), 1);
  auto* follower = camera->GetComponent<CameraUpt>();
  ASSERT_NE(follower, nullptr);
  EXPECT_EQ(follower->right, 20.0f) << "the level's camera limits";
  EXPECT_EQ(follower->bottom, 0.0f);
  int before = host->w->updateIdx;
  socket->Push(FramesOf(5, 2, 0x02));  // both players run right
  // More rendered frames than relay frames, so a count of five shows that the world follows the
  // relay and not the render rate.
  Frames(12);
  EXPECT_EQ(host->w->updateIdx, before + 5) << "one world step per relay frame";
  BoxMono* view1 = host->render->getPlayerBoxList()[1].get();
  ASSERT_NE(view1, nullptr);
  EXPECT_EQ(follower->target.get(), view1->object()) << "the camera follows the local slot's view";
}

// The rendered frames are too short to bring on a fixed step, and shortFrame returns how many ran
// so that the test can hold it at 0. A world step seen here must then come from the poll of the
// rendered frame. Two waiting relay frames take two such polls, and the third finds nothing.
TEST_F(GameMonoTest, AFrameIsSteppedAtTheNextRenderedFrameWithoutWaitingForAFixedStep) {
  GameMono* host = StartHost(false, Room(2));
  socket->Push({0});
  Frames(2);
  // Rendered frames far shorter than a fixed step, as when the loop wakes for an arrival.
  auto shortFrame = [] {
    FrameLoop::RunFrame(0.0001f);
    return FrameLoop::fixedStepsLastFrame();
  };
  for (int i = 0; i < 3; ++i) ASSERT_EQ(shortFrame(), 0);
  int before = host->w->updateIdx;
  socket->Push(FramesOf(2, 2, 0x02));
  ASSERT_EQ(shortFrame(), 0);
  EXPECT_EQ(host->w->updateIdx, before + 1) << "stepped at once, and one poll steps one frame";
  ASSERT_EQ(shortFrame(), 0);
  EXPECT_EQ(host->w->updateIdx, before + 2);
  ASSERT_EQ(shortFrame(), 0);
  EXPECT_EQ(host->w->updateIdx, before + 2) << "nothing more waiting";
}

// Halts a catch-up run midway, checks what the host holds back, then lets the run end. While
// IsSync is true the run owns the world, so the main thread may neither send input nor refresh
// views.
TEST_F(GameMonoTest, CatchUpRunHoldsInputViewsAndQueuedWorkUntilItEnds) {
  AddPad();
  GameMono* host = StartHost(false, Room(2));
  socket->Push({0});
  Frames(2);
  BoxMono* view0 = host->render->getPlayerBoxList()[0].get();
  Vector3 shownBefore = view0->object()->localPosition;
  // Closed before the backlog is pushed, so that the run stays unfinished until Open() and the
  // checks in between cannot race with its end.
  socket->Close();
  socket->Push(FramesOf(50, 2, 0x02));
  Frames(1);
  ASSERT_TRUE(socket->WaitForWorker());
  ASSERT_TRUE(host->IsSync());
  Input::QueueKey('a', true);
  Frames(5);
  EXPECT_TRUE(socket->Sent().empty()) << "no byte while the run owns the world";
  EXPECT_EQ(view0->object()->localPosition, shownBefore) << "no view refresh during the run";
  socket->Open();
  // Waits up to a second (200 x 5 ms) without rendering. IsSync has to turn false without help
  // from a frame, and the frames that follow are then really the first after the run.
  for (int i = 0; i < 200 && host->IsSync(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_FALSE(host->IsSync());
  Frames(2);
  EXPECT_EQ(socket->Sent(), ScriptedSocket::Bytes{0x01}) << "the held input goes at the first frame after the run";
  EXPECT_NE(view0->object()->localPosition, shownBefore);
  Input::QueueKey('a', false);
}

TEST_F(GameMonoTest, CatchUpOnALevelWithBulletsLetsViewsAndRetiredBoxesMeetSafely) {
  // The shooter fires every 101 steps and its bullets die against the wall: a run of a
  // hundred frames makes and drops bullets on the worker while the views wait.
  GameMono* host = StartHost(false, Room(2, 2));
  socket->Push({0});
  Frames(2);
  // Four rounds of 150 frames, 600 in all, run left and right in turn. Rendering with short sleeps
  // lets the main thread meet the worker at different points of its run.
  for (int round = 0; round < 4; ++round) {
    socket->Push(FramesOf(150, 2, round % 2 ? 0x02 : 0x01));
    for (int i = 0; i < 40; ++i) {
      Frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // Renders on, for at most 400 frames, until no run is active and the relay's count is back to 0;
  // after that the step count can be read without a worker changing it.
  for (int i = 0; i < 400 && (host->IsSync() || Relay::debugPkgCount.load() > 0); ++i) Frames(1);
  EXPECT_GE(host->w->updateIdx, 500);
  EXPECT_TRUE(Logged("BoxMono destroy:bullet"));
}

TEST_F(GameMonoTest, ActionsQueuedByActionsRunInTheSameDrainAndAFailureLosesNothing) {
  GameMono* host = StartHost(true);
  std::vector<int> ran;
  // AddAction appends even while a drain is running, so after the first action the queue holds the
  // throwing one, then 2, then the nested 3. The throw uses up its own action and ends that drain;
  // the next drain carries on with 2 and 3.
  host->AddAction([&] {
    ran.push_back(1);
    host->AddAction([&] { ran.push_back(3); });
  });
  host->AddAction([] { throw std::runtime_error("boom"); });
  host->AddAction([&] { ran.push_back(2); });
  host->RunActions();
  EXPECT_EQ(ran, (std::vector<int>{1})) << "a failure ends the drain";
  EXPECT_TRUE(Logged("main thread work: boom"));
  host->RunActions();
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3})) << "the rest runs at the next drain, in order";
}

TEST_F(GameMonoTest, RefusedRoomsBuildNothingAndSayWhy) {
  struct Case {
    const char* name;
    int playerCount;
    int stageId;
    const char* key;
    int arg;
  };
  // The counts lie on both sides of the accepted range. With INT_MAX, a size worked out before the
  // check would overflow or ask for a huge allocation. The box text carries the rejected number.
  const Case cases[] = {
      {"no players", 0, 0, "RoomPlayerCountErr", 0},
      {"negative count", -1, 0, "RoomPlayerCountErr", -1},
      {"more than a slot byte names", 256, 0, "RoomPlayerCountErr", 256},
      {"largest count", INT_MAX, 0, "RoomPlayerCountErr", INT_MAX},
      {"level without a file", 2, 99, "StageLoadErr", 99},
  };
  for (const Case& c : cases) {
    GameMono* host = StartHost(false, Room(c.playerCount, c.stageId));
    EXPECT_FALSE(host->isReady) << c.name;
    EXPECT_EQ(host->w, nullptr) << c.name;
    EXPECT_EQ(host->relay, nullptr) << c.name;
    EXPECT_FALSE(ScoreViewOpen()) << c.name;
    UIMsgbox* box = OpenBox();
    ASSERT_NE(box, nullptr) << c.name;
    EXPECT_EQ(box->text->text, StringTable::Format(c.key, c.arg)) << c.name;
    // Box and host both go before the next case, because OpenBox returns the first live box and a
    // leftover would be read as the next case's.
    box->Destroy();
    Component::Destroy(host);
    Frames(2);
  }
}

// An assets folder like the game's whose level 5 breaks a rule (a stone of width 0).
class RefusedLevelTest : public GameMonoTest {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    // The process id keeps test processes running side by side out of one another's folder.
    root = fs::temp_directory_path() / ("bp-match-assets-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "stage");
    // Everything but the stage folder is linked to the real assets, so the level written below is
    // the sole one while other resources load as usual.
    const fs::path assets = fs::path(BP_SOURCE_DIR) / "assets";
    for (const auto& entry : fs::directory_iterator(assets))
      if (entry.path().filename() != "stage") fs::create_symlink(entry.path(), root / entry.path().filename());
    std::ofstream(root / "stage" / "stage_5.json")
        << R"({"stones": [{"x": 0, "y": 0, "width": 0, "height": 1, "data": {"boxType": "stone"}}]})";
    GameMonoTest::SetUp();
    // The root changes after the base SetUp, and the cache is emptied so that nothing loaded under
    // the earlier root is served instead.
    Resources::SetRoot(root);
    Resources::ClearCache();
  }
  void TearDown() override {
    GameMonoTest::TearDown();
    // remove_all deletes the symbolic links themselves, not the assets they point to.
    std::filesystem::remove_all(root);
  }
  std::filesystem::path root;
};

// Unlike the level without a file, this one exists and is valid JSON, yet the zero width must give
// the same message and leave nothing built.
TEST_F(RefusedLevelTest, ALevelThatBreaksARuleBuildsNothing) {
  GameMono* host = StartHost(false, Room(2, 5));
  EXPECT_FALSE(host->isReady);
  EXPECT_EQ(host->w, nullptr);
  EXPECT_EQ(host->relay, nullptr);
  EXPECT_FALSE(ScoreViewOpen());
  UIMsgbox* box = OpenBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text->text, StringTable::Format("StageLoadErr", 5));
  EXPECT_TRUE(Logged("GameMono: level stage/stage_5 cannot be loaded"));
}

TEST_F(GameMonoTest, RefusedDebugLevelGoesBackToTheLoginScene) {
  // Added by hand and not through StartHost, so that debugStageId is set before the first frame
  // starts the component.
  GameMono* host = camera->AddComponent<GameMono>();
  host->SetDebug(true);
  host->debugStageId = 12345;
  Frames(1);
  EXPECT_FALSE(host->isReady);
  UIMsgbox* box = OpenBox();
  ASSERT_NE(box, nullptr);
  box->OnClickYes();
  Frames(2);
  EXPECT_EQ(SceneManager::activeSceneName(), "LoginScene");
}

TEST_F(GameMonoTest, RelayErrorShowsTheBoxUnlessTheMatchIsOver) {
  StartHost(true);
  // The box is looked for with no frame in between, so the listener has to act before SendMsg
  // returns.
  JMsg::instance().SendMsg(SOCKET_EVENT::RELAY_SOCKET_ERR);
  UIMsgbox* box = OpenBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text->text, StringTable::Get("SocketErr"));
  box->Destroy();
  Frames(1);
  JMsg::instance().SendMsg(GameEvent::GAME_OVER);
  JMsg::instance().SendMsg(SOCKET_EVENT::RELAY_SOCKET_ERR);
  EXPECT_EQ(OpenBox(), nullptr);
}

struct RejoinCase {
  const char* name;
  int budgetSeconds;    // RELAY_REJOIN_SECONDS
  bool relayAnswers;    // the new connection gets the slot byte and the whole match
  // When this is true, boxAfterBudget is not checked, since the box is already up.
  bool boxAtOnce;       // the lost-connection box right after the failure
  bool boxAfterBudget;  // ... or once the budget is spent
};

TEST_F(GameMonoTest, ABrokenRelayIsJoinedAgainWithinItsBudgetAndOnlyThenGivenUp) {
  const RejoinCase cases[] = {
      {"no budget: the box at once, as ever", 0, false, true, true},
      {"the relay takes the slot back: play goes on", 10, true, false, false},
      {"the relay never answers: the box once the budget is spent", 1, false, false, true},
  };
  for (const RejoinCase& c : cases) {
    SCOPED_TRACE(c.name);
    ConfigSettings::RELAY_REJOIN_SECONDS = c.budgetSeconds;
    GameMono* host = StartHost(false);
    socket->Push({0});
    socket->Push(FramesOf(5, 2, 0x00));
    Frames(8);
    ASSERT_EQ(host->w->updateIdx, 5);
    // The key does not change over the break, so sending on change alone would stay silent on the
    // new connection; the host has to send the held byte again by itself.
    Input::QueueKey('d', true);  // right, held through the break
    Frames(1);
    JMsg::instance().SendMsg(SOCKET_EVENT::RELAY_SOCKET_ERR);
    Frames(1);
    EXPECT_EQ(OpenBox() != nullptr, c.boxAtOnce);
    if (!c.boxAtOnce) {
      // The answer starts as a first join does, with the slot byte and then the match from its
      // beginning. The host skips the five frames it has stepped, so updateIdx ends at 8 and not
      // at 13.
      if (c.relayAnswers) {
        socket->Push({0});
        socket->Push(FramesOf(8, 2, 0x00));  // the five already stepped, and three more
      }
      Frames(70);  // more than a second
      EXPECT_EQ(OpenBox() != nullptr, c.boxAfterBudget);
    }
    if (c.relayAnswers) {
      EXPECT_EQ(host->w->updateIdx, 8) << "only the missed frames were stepped";
      EXPECT_EQ(socket->Sent(), ScriptedSocket::Bytes{0x02}) << "the held input again, on the new connection";
      bool notice = false;
      for (UIBase* v : UIMgr::instance().uiList) notice |= dynamic_cast<UIRejoin*>(v) && !v->isDestroy;
      EXPECT_FALSE(notice) << "the reconnecting notice is gone";
    }
    // The key goes up while the host still runs, then box and host are removed, so the next case
    // starts with no input held and no box open.
    Input::QueueKey('d', false);
    Frames(1);
    if (UIMsgbox* box = OpenBox()) box->Destroy();
    Component::Destroy(host);
    Frames(2);
  }
}

TEST_F(GameMonoTest, DestroyedHostDropsQueuedWorkAndLetsGoOfTheWorld) {
  GameMono* host = StartHost(true);
  socket->Push(FramesOf(3, 2, 0x02));
  Frames(3);
  // A Handle, because the view is looked at again after its host has gone: it must still be alive
  // then, but without its box.
  Handle<BoxMono> view = host->render->getPlayerBoxList()[0];
  ASSERT_TRUE(view);
  bool ran = false;
  host->AddAction([&] { ran = true; });
  Component::Destroy(host);
  Frames(2);
  EXPECT_FALSE(ran) << "queued actions point into the world: dropped, never run";
  EXPECT_EQ(GameMono::instance(), nullptr);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->box, nullptr) << "views let go of their boxes";
  JMsg::instance().SendMsg(SOCKET_EVENT::RELAY_SOCKET_ERR);
  EXPECT_EQ(OpenBox(), nullptr) << "no listener left behind";
}

TEST_F(GameMonoTest, AFingerLiftedAfterASceneChangeLeavesNoBitSet) {
  AddPad();
  // Needs no host, as LocalInput is read directly. The scene change takes the button away under
  // the finger, so no button is left to see the touch end, and its bit has to clear all the same.
  Input::QueueTouch(1, TouchPhase::Began, Centre("ctlRight"));
  Frames(1);
  EXPECT_TRUE(LocalInput::instance().Compute().Check(BitMask::Action::B));
  SceneManager::StartEmptyScene("Elsewhere");
  Frames(1);
  Input::QueueTouch(1, TouchPhase::Ended, {0.0f, 0.0f});
  Frames(1);
  EXPECT_EQ(LocalInput::instance().Compute().b, 0);
}
}  // namespace

namespace {
class GameMonoPadTest : public GameMonoTest {
 protected:
  // VirtualPads is one shared instance, so a pad left attached here would still be there for the
  // next test.
  void TearDown() override {
    VirtualPads::instance().DetachAll();
    GameMonoTest::TearDown();
  }
  VirtualPads& pads = VirtualPads::instance();
};

TEST_F(GameMonoPadTest, APadUnpluggedWhileHeldIsReleasedInTheSameFrame) {
  GameMono* host = StartHost(true);
  ASSERT_TRUE(host->isReady);
  ASSERT_TRUE(pads.Attach("pad", true, nullptr));
  Frames(1);
  // No button-up event follows: the detach alone has to bring the byte back to 0x00.
  pads.Button("pad", "dpleft", true, nullptr);
  Frames(1);
  EXPECT_EQ(socket->Sent(), ScriptedSocket::Bytes{0x01}) << "the byte changes in the frame of the event";
  pads.Detach("pad", nullptr);
  Frames(1);
  EXPECT_EQ(socket->Sent(), (ScriptedSocket::Bytes{0x01, 0x00})) << "released in the frame it went";
  Frames(5);
  EXPECT_EQ(socket->Sent().size(), 2u) << "0x00 once";
  ASSERT_TRUE(pads.Attach("pad", true, nullptr));
  Frames(1);
  // The result is 0x04 and not 0x05, so the D-pad held before the unplugging is not remembered.
  pads.Button("pad", "a", true, nullptr);
  Frames(1);
  EXPECT_EQ(socket->Sent().back(), 0x04) << "plugged in again, it plays at once";
}

TEST_F(GameMonoPadTest, NoRumbleForWhatACatchUpRunQueued) {
  Settings::instance().SetString("input.pad.rumble", "80");
  GameMono* host = StartHost(false, Room(2));
  host->SetIgnoreRedLight(false);
  ASSERT_TRUE(pads.Attach("pad", true, nullptr));
  socket->Push({0});
  socket->Push(FramesOf(3, 2, 0x00));  // both players come into play
  Frames(4);
  ASSERT_EQ(host->currPlayerId(), 0);

  // Sent first outside a run to show that rumble works at all; the later checks then prove silence
  // by a count that stays at 1.
  JMsg::instance().SendMsg(GameEvent::RED_LIGHT);
  EXPECT_EQ(pads.RumbleCount("pad"), 1) << "struck by the red light outside the show pose";

  socket->Close();
  socket->Push(FramesOf(50, 2, 0x00));
  Frames(1);
  ASSERT_TRUE(socket->WaitForWorker());
  ASSERT_TRUE(host->IsSync());
  // The message goes out at a drain after the run, when IsSync is already false, so asking IsSync
  // at that moment would not tell this red light from a live one.
  host->AddAction([] { JMsg::instance().SendMsg(GameEvent::RED_LIGHT); });  // queued during the run
  pads.Button("pad", "dpright", true, nullptr);
  Frames(3);
  EXPECT_TRUE(socket->Sent().empty()) << "a catch-up run sends nothing";
  socket->Open();
  for (int i = 0; i < 200 && host->IsSync(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_FALSE(host->IsSync());
  Frames(2);
  EXPECT_EQ(pads.RumbleCount("pad"), 1) << "the red light drained after the run stays quiet";
  EXPECT_EQ(socket->Sent(), ScriptedSocket::Bytes{0x02}) << "the held pad goes at the first frame after the run";

  // No run is active here, so the setting alone keeps this one quiet. Settings is shared too,
  // hence the DeleteKey at the end.
  Settings::instance().SetString("input.pad.rumble", "0");
  JMsg::instance().SendMsg(GameEvent::RED_LIGHT);
  EXPECT_EQ(pads.RumbleCount("pad"), 1) << "0 is off";
  Settings::instance().DeleteKey("input.pad.rumble");
}
}  // namespace
