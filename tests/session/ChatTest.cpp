// Room chat in a match: the barrage's lanes, speed, lifetime and pool, hostile server text,
// the quick-chat gesture and typed lines as the lobby receives them.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/input/KeyCode.h"
#include "engine/scene/Object.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIEvents.h"
#include "match/CUIController.h"
#include "match/LocalInput.h"
#include "tests/session/ChatFixture.h"

namespace {

using ChatTest = ChatFixture;

// Lines that are flying, lane by lane, by their text.
std::vector<std::vector<std::string>> Lanes(const UIBarrage* b) {
  // A lane without lines still yields an empty row, so comparing the result also checks how many
  // lanes there are.
  std::vector<std::vector<std::string>> out;
  for (const auto& lane : b->msgListArray) {
    auto& row = out.emplace_back();
    for (const auto& m : lane) row.push_back(m->text->text);
  }
  return out;
}

TEST_F(ChatTest, SixLinesFillTheLanesAndTheSixthJoinsTheLongestFlown) {
  // One line per frame: each earlier line has flown longer, so the sixth goes to lane 0.
  for (int i = 0; i < 5; ++i) {
    // By the time "l5" is shown, "l0" has had five frames (1.25 s) and "l4" only one (0.25 s).
    barrage->Show("l" + std::to_string(i));
    FrameLoop::RunFrame(0.25f);
  }
  // No frame runs after this call, so the position read below is the starting one, before any
  // movement.
  barrage->Show("l5");
  auto lanes = Lanes(barrage);
  EXPECT_EQ(lanes, (std::vector<std::vector<std::string>>{{"l0", "l5"}, {"l1"}, {"l2"}, {"l3"}, {"l4"}}));
  // The newcomer starts at once at the right edge, on top of the lane's traffic.
  EXPECT_FLOAT_EQ(barrage->msgListArray[0][1]->pos_x, UIBarrage::kRightEdge);
  // A line that has only just entered does not yet leave room behind it.
  EXPECT_FALSE(barrage->msgListArray[0][1]->CanAppend());

  // Equal flight times: the lower lane wins.
  for (int lane = 1; lane < 5; ++lane) barrage->msgListArray[lane].back()->flyTime = 0.0f;
  // Lane 0's last line is now "l5". With it at zero too, all five lanes tie and only the lane
  // index can decide.
  barrage->msgListArray[0].back()->flyTime = 0.0f;
  barrage->Show("tie");
  EXPECT_EQ(barrage->msgListArray[0].back()->text->text, "tie");
}

TEST_F(ChatTest, ALineCrossesInTenSecondsAtASpeedFromItsOwnWidthThenIsReused) {
  barrage->Show("a:short");
  barrage->Show("b:a much longer line of chat text than the first");
  // These raw pointers are read again after the lines have gone back to the pool, so the pool has
  // to keep the same Msg objects alive rather than make new ones.
  UIBarrage::Msg* shortLine = barrage->msgListArray[0][0].get();
  UIBarrage::Msg* longLine = barrage->msgListArray[1][0].get();
  EXPECT_GT(shortLine->width, 0.0f);
  EXPECT_GT(longLine->width, shortLine->width * 3) << "the width is the label's, measured";
  EXPECT_FLOAT_EQ(shortLine->width, shortLine->text->preferredWidth());
  // The line travels the screen width plus its own width in ten seconds, and the sign is negative
  // because it moves left. A width of 80 gives (80 + 1920) / -10 = -200 per second, so longer
  // lines fly faster.
  EXPECT_FLOAT_EQ(longLine->speed, (longLine->width + 1920.0f) / -10.0f);

  // This stops one frame short of ten seconds, so both lines must still be flying and the pool
  // empty.
  for (int i = 0; i < 39; ++i) FrameLoop::RunFrame(0.25f);  // 9.75 s
  EXPECT_EQ(barrage->msgPool.size(), 0u);
  EXPECT_NEAR(longLine->pos_x, 1920.0f + 9.75f * longLine->speed, 0.5f);
  EXPECT_NEAR(longLine->rTrans->anchoredPosition().y, UIBarrage::LaneY(1), 1e-3f) << "lane 1's row";
  for (int i = 0; i < 2; ++i) FrameLoop::RunFrame(0.25f);  // past 10 s
  EXPECT_EQ(barrage->msgPool.size(), 2u);
  // Speed is negative, so the tolerance is positive: 0.3 s of travel. That covers the last frame,
  // which can carry the line up to 0.25 s past its end point.
  EXPECT_NEAR(longLine->pos_x, -longLine->width, longLine->speed * -0.3f) << "its whole width has left";

  // Busy chat after that makes no new labels.
  const size_t labels = barrage->object()->childCount();
  // Each round lasts 42 * 0.25 = 10.5 s, long enough for both lines to return to the pool before
  // the next two are shown.
  for (int round = 0; round < 3; ++round) {
    barrage->Show("x:1");
    barrage->Show("y:2");
    for (int i = 0; i < 42; ++i) FrameLoop::RunFrame(0.25f);
  }
  // Both lines are back in the pool here, so the count includes pooled lines as well as flying
  // ones. Six more messages have added no third line.
  EXPECT_EQ(barrage->LineCount(), 2u);
  EXPECT_EQ(static_cast<size_t>(barrage->object()->childCount()), labels);
}

TEST_F(ChatTest, ServerTextIsShownAsTextNeverAsAPattern) {
  Connect();
  jproto::ChatNotify n;
  n.set_chattype(jproto::WORLD);  // every chat packet is shown, whatever its type
  n.set_sender("{0}%s");
  n.set_msg(std::string("a\nb\tc\x01") + std::string(300, 'z'));
  lobby.SendPacket(0, static_cast<int32_t>(PKT_TYPE::ChatNotify), n.SerializeAsString());
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The packet comes over a real socket, so its arrival takes an unknown number of frames. The
  // deadline keeps a lost packet from hanging the test.
  while (barrage->LineCount() == 0 && std::chrono::steady_clock::now() < deadline) {
    Frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(barrage->LineCount(), 1u);
  // The whole line, sender included, is cut to 200 characters. "{0}%s:" takes 6 and "a b c " takes
  // 6, which leaves 188 of the 300 z's. The newline, the tab and the \x01 each became one space.
  const std::string want = "{0}%s:a b c " + std::string(200 - 12, 'z');
  EXPECT_EQ(barrage->msgListArray[0][0]->text->text, want);

  // Length is counted in characters, not bytes: 199 letters and one three-byte character are 202
  // bytes but still fit in 200. The last case is U+0085, a control character of two bytes, which
  // becomes a single space.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"你好\x7f世界", "你好 世界"},
      {std::string(199, 'a') + "字字", std::string(199, 'a') + "字"},  // cut between characters
      {"\xc2\x85", " "},
  };
  for (const auto& c : cases) EXPECT_EQ(UIBarrage::CleanText(c.in), c.out) << c.in;
}

TEST_F(ChatTest, TheQuickChatGestureSendsOnlyWhatIsReleasedOnASetOption) {
  Connect();
  // The list belongs to a singleton and is overwritten directly; the fixture's TearDown loads it
  // again for later tests. The empty entry makes option 1 one that is not set.
  ChatMgr::instance().quickMsgList = {"hi", "", "gg", "ok"};
  const Vector2 main = Centre(selector->mainRect);
  std::vector<Vector2> opt;
  for (RectTransform* r : selector->rects) opt.push_back(Centre(r));
  const Vector2 outside{5, 1075};
  // Vanish resets the input, so the finger disappears without an Ended or Canceled phase ever
  // being reported.
  enum Kind { Down, Move, Up, Cancel, Vanish };
  struct Step {
    Kind kind;
    int finger;
    Vector2 at;
  };
  // A cancelled touch counts as a release and still sends. In the two-finger case finger 4 lets go
  // on option 0, so "hi" would appear if the selector followed it instead of finger 3.
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> sent;
  } cases[] = {
      {"press, slide, release on option 0", {{Down, 0, main}, {Move, 0, opt[0]}, {Up, 0, opt[0]}}, {"hi"}},
      {"slide in from outside", {{Down, 0, outside}, {Move, 0, main}, {Move, 0, opt[3]}, {Up, 0, opt[3]}}, {"ok"}},
      {"release on an empty option", {{Down, 0, main}, {Move, 0, opt[1]}, {Up, 0, opt[1]}}, {}},
      {"release outside", {{Down, 0, main}, {Move, 0, opt[2]}, {Up, 0, outside}}, {}},
      {"cancelled on an option", {{Down, 0, main}, {Move, 0, opt[2]}, {Cancel, 0, opt[2]}}, {"gg"}},
      {"two fingers: the first down is followed",
       {{Down, 3, main}, {Down, 4, main}, {Move, 4, opt[0]}, {Up, 4, opt[0]}, {Move, 3, opt[2]}, {Up, 3, opt[2]}},
       {"gg"}},
      {"a vanished finger", {{Down, 0, main}, {Move, 0, opt[0]}, {Vanish, 0, {}}}, {}},
  };
  for (const auto& c : cases) {
    for (const Step& s : c.steps) {
      switch (s.kind) {
        case Down: Input::QueueTouch(s.finger, TouchPhase::Began, s.at); break;
        case Move: Input::QueueTouch(s.finger, TouchPhase::Moved, s.at); break;
        case Up: Input::QueueTouch(s.finger, TouchPhase::Ended, s.at); break;
        case Cancel: Input::QueueTouch(s.finger, TouchPhase::Canceled, s.at); break;
        case Vanish: Input::Reset(); break;
      }
      // Each step gets its own frame, so the selector sees the phases one after another and never
      // a Moved and an Ended together.
      Frames(1);
    }
    Frames(2);
    // Only the messages since the previous case are returned, so the cases can share one
    // connection without seeing each other's lines.
    EXPECT_EQ(SentSinceLast(), c.sent) << c.name;
    EXPECT_EQ(selector->fingerId, -1) << c.name;
    EXPECT_FALSE(selector->rects[0]->object()->activeSelf()) << c.name << ": back to idle";
    EXPECT_FALSE(selector->label->object()->activeSelf()) << c.name;
  }
}

TEST_F(ChatTest, TheHoveredOptionIsPreviewedInQuotes) {
  ChatMgr::instance().quickMsgList = {"hi", "", "gg", "ok"};
  Input::QueueTouch(0, TouchPhase::Began, Centre(selector->mainRect));
  Frames(1);
  EXPECT_TRUE(selector->rects[0]->object()->activeSelf());
  EXPECT_FALSE(selector->label->object()->activeSelf()) << "over no option yet";
  Input::QueueTouch(0, TouchPhase::Moved, Centre(selector->rects[2]));
  Frames(1);
  ASSERT_TRUE(selector->label->object()->activeSelf());
  EXPECT_EQ(selector->label->text, "\"gg\"");
  Input::QueueTouch(0, TouchPhase::Moved, Centre(selector->rects[1]));
  Frames(1);
  // An option that is not set is still previewed, as empty quotes, although releasing on it sends
  // nothing.
  EXPECT_EQ(selector->label->text, "\"\"");
}

TEST_F(ChatTest, TypedLinesAreSentEvenEmptyAndTypingMovesNoPlayer) {
  Connect();
  Object* pad = UIMgr::instance().CreateUI("ControlPad");
  ASSERT_NE(pad, nullptr);
  Frames(1);
  ASSERT_FALSE(controller->input->object()->activeSelf()) << "hidden until Chat";

  controller->Chat();
  Frames(1);
  ASSERT_TRUE(UIEvents::focused() == controller->input);
  // The key stays down until after Return, so the check below runs while it is really held and
  // only the focused field can keep it from moving the player.
  Input::QueueKey('a', true);  // held while typing
  Input::QueueText("wasd 你好");
  Frames(3);
  EXPECT_FALSE(LocalInput::instance().Compute().Check(BitMask::Action::A)) << "a held key in the field sets no bit";
  Input::QueueKey(KeyCode::Return, true);
  Frames(1);
  Input::QueueKey(KeyCode::Return, false);
  // The key must come up here; otherwise it would still be held when the last part of the test
  // presses it again.
  Input::QueueKey('a', false);
  Frames(1);
  // Return both hides the field and empties it, so the next Chat() starts with no text left over.
  EXPECT_FALSE(controller->input->object()->activeSelf());
  EXPECT_EQ(controller->input->text(), "");

  controller->Chat();
  Frames(1);
  controller->Commit();  // the send button with nothing typed
  Frames(1);
  // Nothing has been collected before this call, so both lines show up in the order sent. The
  // empty one counts as a message, unlike an empty quick-chat option.
  EXPECT_EQ(SentSinceLast(), (std::vector<std::string>{"wasd 你好", ""}));

  // Out of the field the same key moves again.
  Input::QueueKey('a', true);
  Frames(1);
  EXPECT_TRUE(LocalInput::instance().Compute().Check(BitMask::Action::A));
  Input::QueueKey('a', false);
  Frames(1);
}

}  // namespace
