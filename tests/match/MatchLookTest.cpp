// What a player sees of a match on the real engine: every slot in its own colour with the
// local player marked, name labels that never sit on one another, views that move between
// world steps but snap on a teleport, a pad that shows only to a player who touches and
// keeps out of the play, a portrait screen that keeps the player in view, the red-light
// warning over the match, and silence through a catch-up run.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <tuple>

#include <SDL.h>

#include "engine/input/Input.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "match/CameraUpt.h"
#include "match/TouchPadView.h"
#include "players/GameRuleStop.h"
#include "players/PlayerBox.h"
#include "session/SoundMgr.h"
#include "sim/Config.h"
#include "sim/World.h"
#include "tests/match/MatchFixture.h"
#include "tests/support/TempDir.h"
#include "ui/UIMgr.h"
#include "ui/UIRedLight.h"
#include "view/JRender.h"
#include "view/LabelMono.h"
#include "view/MotionSmoother.h"

namespace {
class MatchLookTest : public MatchFixture {
 protected:
  void TearDown() override {
    MotionSmoother::mode = MotionSmoother::Mode::extrapolate;
    TouchPadView::mode = TouchPadView::Mode::autoShow;
    RedLightWarning::warnSeconds = 2;
    MatchFixture::TearDown();
  }
  // A host of `n` players whose relay has named slot `slot` as ours, the players standing
  // at the birth point.
  GameMono* Play(int n, int slot = 0, bool debug = false, bool player2 = false) {
    RoomMgr::instance().playerNameList.clear();
    for (int i = 0; i < n; ++i) RoomMgr::instance().playerNameList.push_back({"player" + std::to_string(i), "u"});
    if (debug) {
      GameMono* host = camera->AddComponent<GameMono>();
      host->SetDebug(true);
      host->SetPlayer2(player2);
      host->SetIgnoreRedLight(true);
      Frames(1);
      socket->Push({static_cast<uint8_t>(slot)});
      Frames(2);
      return host;
    }
    GameMono* host = StartHost(false, Room(n));
    socket->Push({static_cast<uint8_t>(slot)});
    socket->Push(FramesOf(3, n, 0));
    Frames(6);
    return host;
  }
  static std::vector<BoxMono*> Views(GameMono* host) {
    std::vector<BoxMono*> out;
    for (auto& h : host->render->getPlayerBoxList()) out.push_back(h.get());
    return out;
  }
  // The match scene again, empty: the host and its views go with the old one.
  void NewScene() {
    SceneManager::StartEmptyScene("MatchTest");
    camera = Object::Create("camera");
    camera->localPosition = {0.0f, 2.0f, -6.0f};
    camera->AddComponent<Camera>();
    Object::Create("UICanvas")->AddComponent<Canvas>();
    Frames(1);
  }
  void AddPad() { ASSERT_NE(Resources::Instantiate("ui/ControlPad", Object::FindInScene("UICanvas")), nullptr); }
};

TEST_F(MatchLookTest, EverySlotHasItsOwnColourAndOnlyTheLocalFigureIsMarked) {
  for (int n : {2, 8, 16}) {
    SCOPED_TRACE(std::to_string(n) + " players");
    GameMono* host = Play(n, n - 1);
    std::set<std::tuple<int, int, int>> colours;
    int outlined = 0;
    for (BoxMono* v : Views(host)) {
      ASSERT_NE(v->figure.get(), nullptr);
      Color c = v->bodyColor;
      colours.insert({c.R8(), c.G8(), c.B8()});
      // The figure's pixels carry the colour (the renderer copies them untinted).
      EXPECT_EQ(v->figure->color, Color::white());
      SDL_Surface* px = v->figure->sprite->surface();
      int found = 0;
      for (int i = 0; i < px->w * px->h && !found; ++i) {
        auto* p = static_cast<const Uint8*>(px->pixels) + (i / px->w) * px->pitch + (i % px->w) * 4;
        Uint8 r, g, b, a;
        SDL_GetRGBA(*reinterpret_cast<const Uint32*>(p), px->format, &r, &g, &b, &a);
        if (a == 255 && std::abs(r - c.R8() * 240 / 255) <= 2 && std::abs(g - c.G8() * 240 / 255) <= 2 &&
            std::abs(b - c.B8() * 240 / 255) <= 2)
          found = 1;
      }
      EXPECT_TRUE(found) << "a body pixel in the slot's colour";
      if (v->outline && v->outline->object()->activeSelf()) {
        ++outlined;
        EXPECT_EQ(static_cast<PlayerBox*>(v->box)->id, n - 1) << "the outline is on the local figure";
      }
    }
    EXPECT_EQ(colours.size(), static_cast<size_t>(n));
    EXPECT_EQ(outlined, 1);
    NewScene();
  }
}

TEST_F(MatchLookTest, TheMarkerFollowsTheSlotReallyPlayedAfterPlayer2) {
  GameMono* host = Play(2, 0, true, true);
  ASSERT_EQ(host->currPlayerId(), 1);
  int markers = 0;
  for (LabelMono* l : LabelMono::All()) {
    Object* m = l->meMarker.get();
    ASSERT_NE(m, nullptr);
    if (m->activeInHierarchy()) {
      ++markers;
      EXPECT_EQ(l->player->id, 1);
    }
  }
  EXPECT_EQ(markers, 1);
}

TEST_F(MatchLookTest, TheTestStagesPlayer2ButtonMovesTheMarkerToTheSecondFigure) {
  ASSERT_TRUE(SceneManager::LoadScene("StageTest"));
  Frames(3);
  Object* button = SceneManager::FindObject("btnPlayer2");
  ASSERT_NE(button, nullptr);
  button->GetComponent<Button>()->onClick.Invoke();  // reloads the test stage
  Frames(3);
  ASSERT_NE(socket, nullptr);
  socket->Push({0});  // the loopback relay always names slot 0
  Frames(3);
  GameMono* host = GameMono::instance();
  ASSERT_NE(host, nullptr);
  ASSERT_EQ(host->currPlayerId(), 1);
  std::vector<int> marked, outlined;
  for (LabelMono* l : LabelMono::All())
    if (l->meMarker && l->meMarker->activeInHierarchy()) marked.push_back(l->player->id);
  for (BoxMono* v : Views(host))
    if (v->outline && v->outline->object()->activeSelf()) outlined.push_back(static_cast<PlayerBox*>(v->box)->id);
  EXPECT_EQ(marked, std::vector<int>{1});
  EXPECT_EQ(outlined, std::vector<int>{1});
}

TEST_F(MatchLookTest, NameLabelsAtTheBirthPointStackInsteadOfOverlapping) {
  GameMono* host = Play(4);
  Frames(2);
  std::vector<Rect> rects;
  for (LabelMono* l : LabelMono::All()) {
    ASSERT_TRUE(l->shown) << l->text->text;
    rects.push_back(l->object()->GetComponent<RectTransform>()->ScreenRect());
  }
  ASSERT_EQ(rects.size(), 4u);
  for (size_t i = 0; i < rects.size(); ++i)
    for (size_t j = i + 1; j < rects.size(); ++j) {
      bool apart = rects[i].xMax() <= rects[j].x || rects[j].xMax() <= rects[i].x ||
                   rects[i].yMax() <= rects[j].y + 0.5f || rects[j].yMax() <= rects[i].y + 0.5f;
      EXPECT_TRUE(apart) << "labels " << i << " and " << j;
    }
  (void)host;
}

TEST_F(MatchLookTest, ViewsMoveBetweenStepsWithinOneStepOfTheWorldAndSnapOnATeleport) {
  GameMono* host = Play(2);
  BoxMono* v = Views(host)[0];
  auto* p = static_cast<PlayerBox*>(v->box);
  float maxAhead = 0.0f;
  int moved = 0;
  float last = v->object()->localPosition.x;
  for (int i = 0; i < 20; ++i) {
    if (i % 2 == 0) socket->Push(FramesOf(1, 2, 0x02));  // running right
    Frames(1);
    float drawn = v->object()->localPosition.x;
    float stepMotion = std::fabs(p->speed.x) * Config::GAME_STEP_TIME;
    EXPECT_LE(std::fabs(drawn - p->pos.x), stepMotion + 1e-4f) << "frame " << i;
    maxAhead = std::max(maxAhead, drawn - p->pos.x);
    if (drawn != last) ++moved;
    last = drawn;
  }
  EXPECT_GT(maxAhead, 0.0f) << "drawn ahead between steps";
  EXPECT_GE(moved, 16) << "a new place nearly every frame, not every other";
  // A teleport: the world puts the player far away; the view is there at once.
  p->pos = {p->pos.x - 5.0f, p->pos.y};
  socket->Push(FramesOf(1, 2, 0x02));
  Frames(1);
  EXPECT_LE(std::fabs(v->object()->localPosition.x - p->pos.x), 1e-4f);
  Frames(1);
  EXPECT_LE(std::fabs(v->object()->localPosition.x - p->pos.x), 1e-4f) << "until the next step";
  // A death near the birth point: back there at once, and heard.
  for (int i = 0; i < 6; ++i) {
    socket->Push(FramesOf(1, 2, 0x02));
    Frames(2);
  }
  const int dies = SoundMgr::instance().PlayCount("die");
  p->Die();
  socket->Push(FramesOf(1, 2, 0x02));
  Frames(1);
  EXPECT_LE(std::fabs(v->object()->localPosition.x - p->pos.x), 1e-4f);
  EXPECT_EQ(SoundMgr::instance().PlayCount("die"), dies + 1);
}

TEST_F(MatchLookTest, ScoringBurstsAtTheBoxWithTheRankRisingAndItsSound) {
  GameMono* host = Play(2);
  BoxMono* v = Views(host)[1];
  auto* p = static_cast<PlayerBox*>(v->box);
  const int scores = SoundMgr::instance().PlayCount("score");
  p->rank = 1;  // as the rule sets it in the step the player reaches the box
  Frames(1);
  Object* burst = Object::FindInScene("scoreBurst");
  ASSERT_NE(burst, nullptr);
  EXPECT_NEAR(burst->position().x, v->object()->position().x, 1e-4f);
  auto* label = burst->FindDeep("rankLabel")->GetComponent<Text>();
  EXPECT_EQ(label->text, "No.1");
  float y0 = label->object()->position().y;
  EXPECT_EQ(SoundMgr::instance().PlayCount("score"), scores + 1);
  Frames(20);
  EXPECT_GT(label->object()->position().y, y0 + 0.3f) << "the rank flies up";
  Frames(60);
  EXPECT_EQ(Object::FindInScene("scoreBurst"), nullptr) << "gone when it is over";
  Frames(5);
  EXPECT_EQ(SoundMgr::instance().PlayCount("score"), scores + 1) << "once per score";
}

TEST_F(MatchLookTest, ThePadShowsAfterATouchHidesAfterAKeyAndItsKeysStillMove) {
  AddPad();
  GameMono* host = Play(2);
  auto* pad = Object::FindInScene("controlPad")->GetComponent<TouchPadView>();
  ASSERT_NE(pad, nullptr);
  Image* right = Object::FindInScene("ctlRight")->GetComponent<Image>();
  EXPECT_TRUE(pad->shown);
  EXPECT_GT(TouchPadView::CoveredHeight(), 0.0f);
  Input::QueueKey('d', true);
  Frames(2);
  EXPECT_FALSE(pad->shown) << "a key hides it";
  EXPECT_EQ(right->color.a, 0.0f);
  EXPECT_EQ(TouchPadView::CoveredHeight(), 0.0f);
  EXPECT_EQ(socket->Sent().back(), 0x02) << "its key still moves";
  Input::QueueKey('d', false);
  Frames(2);
  Rect r = Object::FindInScene("ctlRight")->GetComponent<RectTransform>()->ScreenRect();
  Input::QueueTouch(3, TouchPhase::Began, {r.x + r.width * 0.5f, r.y + r.height * 0.5f});
  Frames(2);
  EXPECT_TRUE(pad->shown) << "a touch shows it";
  EXPECT_NEAR(right->color.a, TouchPadView::kPressedAlpha, 1e-6f) << "lit while pressed";
  Image* left = Object::FindInScene("ctlLeft")->GetComponent<Image>();
  EXPECT_NEAR(left->color.a, Object::FindInScene("ctlLeft")->GetComponent<CUIController>()->opacity, 1e-6f)
      << "the button's own opacity while shown";
  Input::QueueTouch(3, TouchPhase::Ended, {r.x + 1, r.y + 1});
  Frames(2);
  // The camera aims below the player while the pad is up: the player stands clear of it.
  BoxMono* me = Views(host)[0];
  Camera* cam = Camera::main();
  float padTop = TouchPadView::CoveredHeight() / Canvas::CanvasRect().height;
  EXPECT_GT(cam->WorldToViewportPoint(me->object()->position()).y, padTop);
  TouchPadView::mode = TouchPadView::Mode::off;
  Input::QueueTouch(4, TouchPhase::Began, {r.x + 1, r.y + 1});
  Frames(2);
  EXPECT_FALSE(pad->shown) << "off stays off";
  Input::QueueTouch(4, TouchPhase::Ended, {r.x + 1, r.y + 1});
  Frames(1);
}

TEST_F(MatchLookTest, APortraitScreenKeepsThePlayerInViewAndGrowsThePad) {
  backend = std::make_unique<HeadlessBackend>(480, 800);
  FrameLoop::SetBackend(backend.get());
  AddPad();
  GameMono* host = Play(2);
  BoxMono* me = Views(host)[0];
  auto* pad = Object::FindInScene("controlPad")->GetComponent<TouchPadView>();
  EXPECT_GT(pad->scale, 1.5f) << "sized to the short side";
  for (int i = 0; i < 240; ++i) {
    if (i % 2 == 0) socket->Push(FramesOf(1, 2, 0x02));
    Frames(1);
    Vector3 vp = Camera::main()->WorldToViewportPoint(me->object()->position());
    ASSERT_GT(vp.x, 0.0f) << "frame " << i;
    ASSERT_LT(vp.x, 1.0f) << "frame " << i;
    ASSERT_GT(vp.y, 0.0f) << "frame " << i;
    ASSERT_LT(vp.y, 1.0f) << "frame " << i;
  }
  EXPECT_GT(Camera::main()->orthographicSize, 5.0f) << "zoomed out";
}

TEST_F(MatchLookTest, TheWarningShowsOverTheMatchEvenWhenTheRedLightSparesEveryone) {
  GameMono* host = Play(2);  // the fixture's host ignores the red light
  UIRedLight* red = UIMgr::instance().OpenUI<UIRedLight>();
  ASSERT_NE(red, nullptr);
  auto* rule = dynamic_cast<GameRuleStop*>(host->w->rule.get());
  ASSERT_NE(rule, nullptr);
  Frames(1);
  ASSERT_NE(red->warn, nullptr);
  EXPECT_FALSE(red->warn->activeSelf()) << "active only while it warns";
  // Straight to a second and a frame before the strike, then one step.
  rule->frameCount = rule->NextRedFrame() + 31;
  socket->Push(FramesOf(1, 2, 0));
  Frames(3);
  ASSERT_TRUE(red->warn->activeSelf());
  EXPECT_EQ(red->look.state, RedLightWarning::State::amber);
  EXPECT_EQ(red->count->text, "1");
  socket->Push(FramesOf(31, 2, 0));
  for (int i = 0; i < 80; ++i) Frames(1);
  EXPECT_EQ(red->look.state, RedLightWarning::State::red);
}

// Peak of the signed 16-bit samples of a disk-driver dump.
int Peak(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  int peak = 0;
  int16_t s;
  while (in.read(reinterpret_cast<char*>(&s), sizeof s)) peak = std::max(peak, std::abs(static_cast<int>(s)));
  return peak;
}

TEST_F(MatchLookTest, ACatchUpRunIsSilentAndAJumpAfterItIsHeard) {
  TempDir dir;
  std::string dump = dir / "catchup.raw";
  ConfigSettings::MUSIC_VOLUME = 0;
  SoundMgr& sound = SoundMgr::instance();
  GameMono* host = Play(2);
  Frames(60);  // the match's opening sound is over
  ASSERT_TRUE(sound.OpenDevice("disk", dump));
  // Jumps early in a catch-up run of 50 frames (the run leaves its last few frames, which
  // hold no jump, to the ordinary steps), held at the gate.
  const int jumpsBefore = sound.PlayCount("jump");
  socket->Close();
  ScriptedSocket::Bytes frames;
  for (int i = 0; i < 50; ++i) {
    frames.push_back(i < 20 && i % 10 < 5 ? 0x04 : 0x00);
    frames.push_back(0x00);
  }
  socket->Push(frames);
  Frames(1);
  ASSERT_TRUE(socket->WaitForWorker());
  socket->Open();
  for (int i = 0; i < 200 && host->IsSync(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_FALSE(host->IsSync());
  for (int i = 0; i < 30; ++i) {
    Frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(sound.PlayCount("jump"), jumpsBefore) << "no jump of the run is played";
  sound.CloseDevice();
  EXPECT_LT(Peak(dump), 200) << "the run and what it queued are silent";

  std::string after = dir / "after.raw";
  ASSERT_TRUE(sound.OpenDevice("disk", after));
  socket->Push(FramesOf(1, 2, 0x04));
  for (int i = 0; i < 20; ++i) {
    Frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  sound.CloseDevice();
  EXPECT_GT(sound.PlayCount("jump"), jumpsBefore);
  EXPECT_GT(Peak(after), 2000) << "a jump in play is heard";
}

}  // namespace
