// The input queue: what a frame sees of touches and keys queued between frames.
#include "engine/input/Input.h"
#include "engine/input/KeyCode.h"
#include "tests/engine/EngineFixture.h"

namespace {
using InputTest = EngineFixture;

std::string Phases() {
  std::string s;
  for (const Touch& t : Input::touches()) {
    static const char* names[] = {"began", "moved", "stationary", "ended", "canceled"};
    s += std::to_string(t.fingerId) + ":" + names[static_cast<int>(t.phase)] + " ";
  }
  return s;
}
}  // namespace

TEST_F(InputTest, ATapBetweenTwoFramesIsSeenDownThenUp) {
  Input::QueueTouch(0, TouchPhase::Began, {10, 10});
  Input::QueueTouch(0, TouchPhase::Ended, {12, 10});
  Input::QueueTouch(1, TouchPhase::Began, {50, 50});  // waits behind finger 0's release
  std::vector<std::string> seen;
  for (int i = 0; i < 4; ++i) {
    Frames(1);
    seen.push_back(Phases());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"0:began ", "0:ended 1:began ", "1:stationary ", "1:stationary "}));
  EXPECT_EQ(Input::mousePosition(), Vector2(50, 50));  // the pointer follows the latest touch
}

TEST_F(InputTest, KeysHeldPressedAndReleased) {
  Input::QueueKey('a', true);
  Input::QueueKey('a', false);  // pressed and released between frames: down for one frame
  Input::QueueKey(KeyCode::LeftCommand, true);
  Frames(1);
  EXPECT_TRUE(Input::GetKeyDown('a'));
  EXPECT_TRUE(Input::GetKey('a'));
  EXPECT_FALSE(Input::GetKeyDown(KeyCode::LeftCommand)) << "waits behind the release of a";
  Frames(1);
  EXPECT_TRUE(Input::GetKeyUp('a'));
  EXPECT_FALSE(Input::GetKey('a'));
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::LeftCommand));
  Frames(1);
  EXPECT_TRUE(Input::GetKey(KeyCode::LeftCommand));
  EXPECT_FALSE(Input::GetKeyDown(KeyCode::LeftCommand));
  Input::QueueText("ab");
  Input::QueueText("\xE4\xBD\xA0");
  Frames(1);
  EXPECT_EQ(Input::inputString(), "ab\xE4\xBD\xA0");
  Frames(1);
  EXPECT_EQ(Input::inputString(), "");
}
