// Routines that wait across frames, delayed calls, and the immediate-mode button of OnGUI.
#include <filesystem>

#include "engine/input/Input.h"
#include "engine/scene/Object.h"
#include "engine/scene/Routines.h"
#include "engine/ui/GUI.h"
#include "tests/engine/EngineFixture.h"

namespace {
using RoutinesTest = EngineFixture;

class Owner : public Component {};

// Asks for its own object's destruction from Update, inside the frame.
class LeavesInUpdate : public Component {
 public:
  bool leave = false;
  void Update() override {
    if (leave) Object::Destroy(object());
  }
};

class ClearButton : public Component {
 public:
  int pressed = 0;
  void OnGUI() override {
    if (GUI::Button({10, 10, 200, 60}, "Clear")) ++pressed;
    GUI::Label({10, 80, 600, 400}, "lines");
  }
};
}  // namespace

TEST_F(RoutinesTest, ARoutineRunsEachFrameUntilDoneOrItsOwnerIsGone) {
  auto* owner = Object::Create("owner")->AddComponent<Owner>();
  int steps = 0, ownedSteps = 0;
  Routines::Start(nullptr, [&] { return ++steps < 3; });
  Routines::Start(owner, [&] {
    ++ownedSteps;
    return true;
  });
  Frames(2);
  Object::Destroy(owner->object());
  Frames(3);
  EXPECT_EQ(steps, 3);
  EXPECT_EQ(ownedSteps, 2);
}

TEST_F(RoutinesTest, DelayWaitsForRunningTime) {
  int fired = 0;
  Routines::Delay(nullptr, 0.1f, [&] { ++fired; });
  Frames(5);  // 0.083 s
  EXPECT_EQ(fired, 0);
  Frames(2);
  EXPECT_EQ(fired, 1);
  Frames(10);
  EXPECT_EQ(fired, 1);
}

TEST_F(RoutinesTest, ImmediateButtonAnswersInTheFrameATouchEndsOnIt) {
  auto* gui = Object::Create("console")->AddComponent<ClearButton>();
  Vector2 onIt{50, 1080 - 30};  // touches are y up, GUI rectangles y down
  Input::QueueTouch(0, TouchPhase::Began, onIt);
  Frames(1);
  EXPECT_EQ(gui->pressed, 0);
  Input::QueueTouch(0, TouchPhase::Ended, onIt);
  Frames(1);
  EXPECT_EQ(gui->pressed, 1);
  Input::QueueTouch(0, TouchPhase::Began, {500, 500});
  Input::QueueTouch(0, TouchPhase::Ended, {500, 500});
  Frames(2);
  EXPECT_EQ(gui->pressed, 1);
  // Drawn into a screenshot as well (OnGUI draws when the frame is drawn).
  bool ok = false;
  std::string path =
      (std::filesystem::temp_directory_path() / ("bp_gui_" + std::to_string(::getpid()) + ".png")).string();
  FrameLoop::RequestScreenshot(path, [&](bool written) { ok = written; });
  Frames(1);
  EXPECT_TRUE(ok);
  std::filesystem::remove(path);
}

TEST_F(RoutinesTest, ARoutineStopsInTheFrameItsOwnerIsAskedToGo) {
  auto* owner = Object::Create("owner")->AddComponent<LeavesInUpdate>();
  int steps = 0;
  Routines::Start(owner, [&] {
    ++steps;
    return true;
  });
  Frames(2);
  owner->leave = true;  // routines run after Update: this frame's step must not come
  Frames(2);
  EXPECT_EQ(steps, 2);
}
