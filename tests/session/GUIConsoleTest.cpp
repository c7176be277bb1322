// The log console: its toggles (double press of the GUI key or F12, four fingers), what it
// collects and from which threads, its cap, "Clear" taking its touch from the view beneath,
// the rows cut to the screen and the one console that survives scene changes.
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/input/Input.h"
#include "engine/input/KeyCode.h"
#include "engine/render/FontLibrary.h"
#include "engine/scene/Handle.h"
#include "engine/scene/Object.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "tests/session/SessionFixture.h"
#include "ui/GUIConsole.h"

namespace {

class GUIConsoleTest : public SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    // Input state is global; a key or touch left down by an earlier test would count towards the
    // console's toggles.
    Input::Reset();
    SceneManager::StartEmptyScene("Console");
    console = MakeConsole();
  }
  void TearDown() override {
    Input::Reset();
    SessionFixture::TearDown();
  }
  static GUIConsole* MakeConsole() { return Object::Create("GUIConsole")->AddComponent<GUIConsole>(); }
  void Step(float seconds) { FrameLoop::RunFrame(seconds); }
  // Down and up go into separate frames so that the console sees a full press. One call takes 0.5
  // s of game time, which the gaps in the toggle cases build on.
  void Press(int key) {
    Input::QueueKey(key, true);
    Step(0.25f);
    Input::QueueKey(key, false);
    Step(0.25f);
  }
  // A tap at a point given from the screen's top left, y down (as the console lays out).
  void Tap(Vector2 topLeft) {
    // Touches are measured from the bottom of the screen, so y is turned over: on a screen 1080
    // high, 30 from the top becomes 1050.
    Vector2 p{topLeft.x, static_cast<float>(FrameLoop::ScreenHeight()) - topLeft.y};
    Input::QueueTouch(0, TouchPhase::Began, p);
    Step(0.25f);
    Input::QueueTouch(0, TouchPhase::Ended, p);
    Step(0.25f);
  }
  GUIConsole* console = nullptr;
};

TEST_F(GUIConsoleTest, ASecondPressWithinASecondOfAnUnusedOneToggles) {
  // A press and its release take two frames of 0.25 s; `gapFrames` more pass before it.
  struct KeyPress {
    // Extra frames of 0.25 s before the key goes down. With 0 it goes down 0.5 s after the
    // previous press, with 1 after 0.75 s and with 4 after 1.5 s, which is too late to pair.
    int gapFrames;
    int key;
    bool shownAfter;
  };
  // A press that completes a pair is used up by it. The third quick press therefore only notes
  // itself, although it follows the second by half a second, and it takes a fourth to toggle
  // again.
  struct Case {
    const char* name;
    std::vector<KeyPress> presses;
  } cases[] = {
      {"a single press in the first second only notes", {{0, KeyCode::LeftCommand, false}}},
      {"two quick presses toggle, a third only notes",
       {{0, KeyCode::LeftCommand, false}, {1, KeyCode::LeftCommand, true}, {0, KeyCode::LeftCommand, true}}},
      {"the third and fourth toggle back",
       {{0, KeyCode::LeftCommand, false},
        {0, KeyCode::LeftCommand, true},
        {0, KeyCode::LeftCommand, true},
        {0, KeyCode::LeftCommand, false}}},
      {"too slow: each press notes afresh",
       {{0, KeyCode::LeftCommand, false}, {4, KeyCode::LeftCommand, false}, {1, KeyCode::LeftCommand, true}}},
      {"F12 is the same key", {{0, KeyCode::F12, false}, {0, KeyCode::LeftCommand, true}}},
      {"other keys do nothing", {{0, 'a', false}, {0, 'a', false}}},
  };
  for (const auto& c : cases) {
    // A fresh console for each case drops the noted press and the shown state of the last one. No
    // frame runs between the two calls, yet the new console must already be the current one.
    Object::Destroy(console->object());
    console = MakeConsole();
    ASSERT_EQ(GUIConsole::Current(), console);
    for (size_t i = 0; i < c.presses.size(); ++i) {
      for (int f = 0; f < c.presses[i].gapFrames; ++f) Step(0.25f);
      Press(c.presses[i].key);
      EXPECT_EQ(console->isShow, c.presses[i].shownAfter) << c.name << ", press " << i;
    }
    Step(0.25f);
  }
}

TEST_F(GUIConsoleTest, FourFingersFlipTheConsoleInEveryFrame) {
  for (int f = 0; f < 3; ++f) Input::QueueTouch(f, TouchPhase::Began, {100.0f + 100 * f, 500});
  Step(0.1f);
  EXPECT_FALSE(console->isShow) << "three fingers are not enough";
  // No finger is lifted from here on, so all four are down in each of the next three frames. The
  // toggle acts on fingers held, not on the fourth one landing, hence shown, hidden, shown.
  Input::QueueTouch(3, TouchPhase::Began, {900, 500});
  std::vector<bool> seen;
  for (int i = 0; i < 3; ++i) {
    Step(0.1f);
    seen.push_back(console->isShow);
  }
  EXPECT_EQ(seen, (std::vector<bool>{true, false, true}));
}

TEST_F(GUIConsoleTest, LinesCarryTheirLevelMessageAndStackFromAnyThread) {
  // The argument looks like a placeholder itself and must come out as it is: inserted text is not
  // formatted a second time.
  Log::Info("hello {0}", "{1}");
  // Err produces the "[Log]" tag, whereas Error produces "[Error]". The expected lines below
  // depend on this difference.
  Log::Err("bad");
  Log::Error("engine");
  Log::Write(Log::Level::Exception, "thrown", "at a\nat b");
  constexpr int kThreads = 4, kEach = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kEach; ++i) Log::Info("t{0} {1}", t, i);
    });
  for (auto& th : threads) th.join();
  // All writers have been joined before this frame, so their 800 lines are complete when the
  // console's list is read.
  Step(0.1f);
  // At least 804 lines, not exactly: other code may log too. Only the first four have to match to
  // the letter.
  ASSERT_GE(console->info.size(), 4u + kThreads * kEach);
  std::vector<std::string> first(console->info.begin(), console->info.begin() + 4);
  EXPECT_EQ(first, (std::vector<std::string>{"[Log]hello {1},\n", "[Log]bad,\n", "[Error]engine,\n",
                                             "[Exception]thrown,at a\nat b\n"}));
  // Every thread's lines, each in its own order.
  std::vector<int> next(kThreads, 0);
  for (const std::string& line : console->info) {
    int t = -1, i = -1;
    // Lines that do not hold both numbers, such as the four above, are skipped.
    if (std::sscanf(line.c_str(), "[Log]t%d %d,", &t, &i) != 2) continue;
    ASSERT_TRUE(t >= 0 && t < kThreads);
    // `next[t]` is the number due from thread t. A line lost, doubled or out of order within its
    // thread breaks the count, while lines of different threads may mix freely.
    EXPECT_EQ(i, next[t]) << line;
    next[t] = i + 1;
  }
  EXPECT_EQ(next, std::vector<int>(kThreads, kEach));

  // The newest 2,000 lines stay.
  for (int i = 0; i < 2100; ++i) Log::Info("n{0}", i);
  Step(0.1f);
  // With 2,100 new lines and a cap of 2,000, everything older and n0 to n99 are dropped, so n100
  // is now the first.
  EXPECT_EQ(console->info.size(), GUIConsole::kMaxLines);
  EXPECT_EQ(console->info.front(), "[Log]n100,\n");
  EXPECT_EQ(console->info.back(), "[Log]n2099,\n");
}

TEST_F(GUIConsoleTest, ClearEmptiesTheTextAndItsTouchPressesNothingBeneath) {
  // A view's button right under "Clear".
  Object* canvas = Object::Create("UICanvas");
  canvas->AddComponent<Canvas>();
  Object* under = Object::Create("under", canvas);
  auto* rt = under->AddComponent<RectTransform>();
  // Anchors and pivot at the top left corner make the 400 by 200 button cover that corner of the
  // screen, where the console draws "Clear".
  rt->anchorMin = rt->anchorMax = rt->pivot = {0, 1};
  rt->sizeDelta = {400, 200};
  under->localPosition = {0, 0, 0};
  int clicks = 0;
  under->AddComponent<Button>()->onClick.AddListener([&] { ++clicks; });
  const Vector2 clear{GUIConsole::kMargin + 20, GUIConsole::kMargin + 20};

  Tap(clear);
  EXPECT_EQ(clicks, 1) << "with the console hidden the view's button takes the touch";

  // Set directly, so this test does not depend on the key or finger toggles.
  console->isShow = true;
  Log::Info("before");
  // The rows are rebuilt during a frame, so the new line can only be looked for after one has run.
  Step(0.1f);
  ASSERT_FALSE(console->shownRows().empty());
  EXPECT_EQ(console->shownRows().back(), "[Log]before,");
  Tap(clear);
  EXPECT_EQ(clicks, 1) << "the touch on Clear reaches no element beneath";
  EXPECT_TRUE(console->info.empty());
  Log::Info("after");
  Step(0.1f);
  EXPECT_EQ(console->shownRows(), std::vector<std::string>{"[Log]after,"});
}

TEST_F(GUIConsoleTest, RowsAreCutToTheScreenAndOnlyTheNewestThatFitAreShown) {
  console->isShow = true;
  for (int i = 0; i < 300; ++i) Log::Info("row {0}", i);
  Log::Info("{0}", std::string(4000, 'w') + "你好");
  Step(0.1f);
  const auto& rows = console->shownRows();
  ASSERT_GT(rows.size(), 5u);
  const float width = 1920 - 2 * GUIConsole::kMargin;
  const float rowH = FontLibrary::Measure("Ag", "", GUIConsole::kFontSize).y;
  // The rows have to fit into what two margins and the button strip leave of the 1080 height.
  EXPECT_LE(static_cast<float>(rows.size()) * rowH, 1080 - 2 * GUIConsole::kMargin - GUIConsole::kButtonHeight);
  EXPECT_LT(rows.size(), 300u);
  EXPECT_EQ(rows[rows.size() - 2], "[Log]row 299,");
  const std::string& longRow = rows.back();
  // A long row keeps its beginning and loses its end, so the level tag stays readable.
  EXPECT_EQ(longRow.rfind("[Log]www", 0), 0u);
  EXPECT_LE(FontLibrary::Measure(longRow, "", GUIConsole::kFontSize).x, width);
  // The kept part ends in w's, so adding one more w tests that the cut is tight: the row fits, but
  // a single further character would not.
  EXPECT_GT(FontLibrary::Measure(longRow + "w", "", GUIConsole::kFontSize).x, width) << "cut no shorter than needed";
}

TEST_F(GUIConsoleTest, TheFirstConsoleSurvivesSceneChangesAndLaterOnesGo) {
  Log::Info("scene one");
  Step(0.1f);
  SceneManager::StartEmptyScene("Two");
  Step(0.1f);
  Object* laterObj = Object::Create("GUIConsole");
  // The handle turns false once its object is destroyed, whereas the raw pointer must not be used
  // after that.
  Handle<Object> later(laterObj);
  laterObj->AddComponent<GUIConsole>();
  Step(0.1f);
  EXPECT_FALSE(later) << "a later console destroys itself";
  ASSERT_EQ(GUIConsole::Current(), console);
  EXPECT_FALSE(console->object()->isDestroyed());
  Log::Info("scene two");
  Step(0.1f);
  // The line logged in the first scene is still at the front, so the console has kept its text as
  // well as its object.
  EXPECT_EQ(console->info.front(), "[Log]scene one,\n");
  EXPECT_EQ(console->info.back(), "[Log]scene two,\n");
}

}  // namespace
