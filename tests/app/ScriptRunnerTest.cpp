// The headless script runner against the real engine: a passing script that drives a
// form, and the ways a script fails.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

#include "app/ScriptRunner.h"
#include "engine/scene/Object.h"
#include "engine/scene/SceneManager.h"
#include "engine/sdl/VirtualPads.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "tests/engine/EngineFixture.h"
#include "tests/engine/PasswordMode.h"

namespace {
// Runs scripts as text against a loaded "Form" scene and compares the exit status, the two output
// streams and the scene afterwards. The fixture loads the scene, counts presses of btnOk in clicks
// and makes a scratch folder; Run then plays one script with a fresh runner and cleared streams.
// Status 0 is a pass, 1 a command that failed while running, and 2 a script refused before its
// first command or a file that cannot be read. The scene is loaded once per test, so what one
// script does to it is still there for the next Run in that test.
class ScriptRunnerTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    ASSERT_TRUE(SceneManager::LoadScene("Form"));
    // The listener captures the fixture, so every press that reaches the button is counted,
    // whether it came from a click or a touch command.
    Object::FindInScene("btnOk")->GetComponent<Button>()->onClick.AddListener([this] { ++clicks; });
    // The process id keeps test processes running side by side out of each other's folder.
    dir = std::filesystem::temp_directory_path() / ("bp_script_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    std::filesystem::remove_all(dir);
    EngineFixture::TearDown();
  }

  // Clearing both streams lets a test compare the whole of err after each call. The name given
  // here is the prefix of each error message, as in "t.script:2: ...".
  int Run(const std::string& script) {
    out.str({});
    err.str({});
    ScriptRunner runner(out, err);
    // Waits need not take their time on the clock, so a script with time-outs stays quick.
    runner.SetRealTime(false);
    return runner.Run(script, "t.script");
  }

  int clicks = 0;
  std::filesystem::path dir;
  std::ostringstream out, err;
};
}  // namespace

TEST_F(ScriptRunnerTest, APassingScriptDrivesTheForm) {
  // The "shots" folder does not exist yet, so the screenshot command has to make it.
  std::string shot = (dir / "shots" / "form.png").string();
  std::string script =
      "# comments and blank lines are skipped\n"
      "\n"
      "wait-object btnOk 1\n"
      "type nameInput bob the #1\n"
      "expect-text nameInput bob the #1\n"
      "key down Return\n"
      "key up Return\n"
      "click btnOk\n"
      "touch down 3 560 540\n"  // btnOk's centre in script units (from the top left)
      "touch up 3 560 540\n"
      "expect-text label OK\n"
      "expect-text btnOk OK\n"  // a button by its label
      "expect-scene Form\n"
      "wait 0.1\n"
      "screenshot " +
      shot +
      "\n"
      "quit\n"
      "expect-scene NotReached\n";
  // Status 0 also shows that quit ends the script: the expect-scene after it names a scene that is
  // not loaded and would fail.
  EXPECT_EQ(Run(script), 0) << err.str();
  // One press from the click command and one from the touch pair; the Return key typed into the
  // field adds none.
  EXPECT_EQ(clicks, 2);
  EXPECT_FALSE(Object::FindInScene("nameInput")->GetComponent<InputField>()->isFocused());
  EXPECT_TRUE(std::filesystem::exists(shot));
  EXPECT_NE(out.str().find("screenshot: " + shot), std::string::npos);
}

// A relative screenshot path is taken inside the screenshot folder and may not climb out of
// it; a screenshot that cannot be written fails its line.
TEST_F(ScriptRunnerTest, AScreenshotOutsideItsFolderOrUnwritableFailsTheLine) {
  const std::filesystem::path folder = dir / "data" / "screenshots";
  struct Case {
    std::string path, message;
  };
  // The second path starts inside the folder and climbs out only after its "a" is undone, so a
  // check of the first part alone would miss it. /dev/full can be opened but refuses each write,
  // which reaches the failure after the path has been accepted.
  const Case cases[] = {
      {"../outside/shot.png",
       "script.script:2: screenshot ../outside/shot.png: the screenshot path ../outside/shot.png leaves the screenshot "
       "folder\n"},
      {"a/../../b.png",
       "script.script:2: screenshot a/../../b.png: the screenshot path a/../../b.png leaves the screenshot folder\n"},
      {"/dev/full", "script.script:2: screenshot /dev/full: the screenshot could not be written to /dev/full\n"},
  };
  for (const Case& c : cases) {
    err.str({});
    out.str({});
    // Run has no way to set the screenshot folder, so the runner is built here.
    ScriptRunner runner(out, err);
    runner.SetRealTime(false);
    runner.SetScreenshotFolder(folder.string());
    EXPECT_EQ(runner.Run("wait 0\nscreenshot " + c.path + "\n", "script.script"), 1) << c.path;
    EXPECT_EQ(err.str(), c.message) << c.path;
  }
  // Where ../outside would land when taken from the screenshot folder.
  EXPECT_FALSE(std::filesystem::exists(dir / "data" / "outside"));
  EXPECT_FALSE(std::filesystem::exists(dir / "b.png"));
}

// The rows with status 2 are faults of the script's text, found while parsing; those with status 1
// are well-formed commands that fail against the scene.
TEST_F(ScriptRunnerTest, FailuresNameTheLineAndWhatWasFound) {
  struct Case {
    const char* name;
    std::string script;
    int status;
    std::string message;
  } cases[] = {
      {"wrong text", "wait 0\nexpect-text label Cancel\n", 1,
       "t.script:2: expect-text label Cancel: expected \"Cancel\", found \"OK\"\n"},
      {"missing object", "click nowhere\n", 1, "t.script:1: click nowhere: no active object named nowhere\n"},
      {"object that never comes", "wait-object nowhere 0.1\n", 1,
       "t.script:1: wait-object nowhere 0.1: no active object named nowhere\n"},
      {"scene that never comes", "wait-scene Other 0.05\n", 1,
       "t.script:1: wait-scene Other 0.05: the scene is still \"Form\"\n"},
      {"not a text field", "type btnOk hello\n", 1, "t.script:1: type btnOk: btnOk is not a text field\n"},
      {"unknown command, found before anything runs", "click btnOk\nbogus 1 2\n", 2,
       "t.script:2: bogus 1 2: unknown command bogus\n"},
      {"bad number", "wait soon\n", 2, "t.script:1: wait soon: usage: wait SECONDS\n"},
      // Frame counts of these would overflow: the wait must not pass at once.
      {"wait too long", "wait 1e300\n", 2, "t.script:1: wait 1e300: usage: wait SECONDS\n"},
      {"time-out too long", "wait-object btnOk 1e300\n", 2,
       "t.script:1: wait-object btnOk 1e300: usage: wait-object NAME [SECONDS]\n"},
      {"bad key", "key down NoSuchKey\n", 2, "t.script:1: key down NoSuchKey: no key is named NoSuchKey\n"},
      {"bad touch", "touch press 0 1 2\n", 2, "t.script:1: touch press 0 1 2: usage: touch down|move|up ID X Y\n"},
      {"bad pad kind", "pad attach P gamepad\n", 2,
       "t.script:1: pad attach P gamepad: usage: pad attach NAME [controller|joystick] | pad button NAME BUTTON "
       "down|up | pad axis NAME AXIS VALUE | pad detach NAME\n"},
      {"axis out of range", "pad axis P leftx 40000\n", 2,
       "t.script:1: pad axis P leftx 40000: usage: pad attach NAME [controller|joystick] | pad button NAME BUTTON "
       "down|up | pad axis NAME AXIS VALUE | pad detach NAME\n"},
      {"a pad never attached", "pad button P a down\n", 1, "t.script:1: pad button P a down: no pad is named P\n"},
      {"no such button", "pad attach P\npad button P z down\n", 1,
       "t.script:2: pad button P z down: no button z on P\n"},
      {"expect-bind without the game", "expect-bind jump key:W\n", 2,
       "t.script:1: expect-bind jump key:W: expect-bind needs the game's bindings\n"},
  };
  for (auto& c : cases) {
    clicks = 0;
    EXPECT_EQ(Run(c.script), c.status) << c.name;
    // The whole of err is compared, so a second message or a missing newline fails the row as
    // well.
    EXPECT_EQ(err.str(), c.message) << c.name;
    // The row with "click btnOk" before an unknown command is the telling one: a runner that
    // parsed line by line would have clicked once.
    EXPECT_EQ(clicks, 0) << c.name << ": nothing runs after a failure, or before a parse error";
  }
  // The pads belong to a shared instance, and the row that attaches P fails before any detach, so
  // P is removed here for the tests that follow.
  VirtualPads::instance().DetachAll();
}

TEST_F(ScriptRunnerTest, AnUnreadableScriptExitsTwo) {
  ScriptRunner runner(out, err);
  // A FIFO would block the read for ever, a device fill the memory.
  ASSERT_EQ(::mkfifo((dir / "fifo.script").c_str(), 0600), 0);
  // Four kinds of unreadable path: nothing there, a folder, a pipe without a writer and a device
  // without an end. The call has to come back for each of them.
  for (const std::filesystem::path& path :
       {dir / "missing.script", dir, dir / "fifo.script", std::filesystem::path("/dev/zero")}) {
    err.str({});
    EXPECT_EQ(runner.RunFile(path.string()), 2) << path;
    EXPECT_NE(err.str().find("cannot be read"), std::string::npos) << path;
    // out is not cleared between the paths, so this covers the earlier ones too.
    EXPECT_EQ(out.str().find("passed"), std::string::npos) << path;
  }
}

// Scripted input takes the same way as a player's touch, so an element under another one is not
// reached just because the script names it.
TEST_F(ScriptRunnerTest, ClickAndTypeGoThroughWhatCoversTheElement) {
  Object* blocker = Object::Create("blocker", Object::FindInScene("UICanvas"));
  auto* rt = blocker->AddComponent<RectTransform>();
  // Anchors at the parent's corners with no extra size stretch the blocker over the whole canvas,
  // whatever its size.
  rt->anchorMin = {0, 0};
  rt->anchorMax = {1, 1};
  rt->sizeDelta = {0, 0};
  blocker->AddComponent<Image>()->blocksTouches = true;
  // click succeeds once the touch is sent, even when something else receives it; only the count
  // shows that the button was not pressed.
  EXPECT_EQ(Run("click btnOk\n"), 0);  // the touch lands on the blocker
  EXPECT_EQ(clicks, 0);
  // type needs the field to take the focus, so here the covering object is an error.
  EXPECT_EQ(Run("type nameInput x\n"), 1);
  EXPECT_EQ(err.str(), "t.script:1: type nameInput: nameInput did not take the focus (something covers it)\n");
}

TEST_F(ScriptRunnerTest, PasswordsNeverAppearInTheOutput) {
  // The first two lines pass, which proves that the typed text did arrive; the third fails on
  // purpose to bring out the message.
  EXPECT_EQ(Run("type pwdInput hunter2\nexpect-text pwdInput hunter2\nexpect-text pwdInput hunter3\n"), 1);
  // Not even the expected text: a script's author may have written the real password.
  EXPECT_EQ(err.str(), "t.script:3: expect-text pwdInput: the password field holds another text\n");
  // The output stream and the log are searched as well, since a typed line could be echoed in
  // either.
  EXPECT_EQ(out.str().find("hunter2"), std::string::npos);
  for (auto& line : log) EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
  // A failure on a later line must not bring back the text typed before it.
  EXPECT_EQ(Run("type pwdInput hunter2\nclick nowhere\n"), 1);
  EXPECT_EQ(err.str().find("hunter2"), std::string::npos);
  // With no such object it cannot be known whether the text was a password, so the message leaves
  // it out, unlike the one for a label, which quotes both texts.
  EXPECT_EQ(Run("type nowhere hunter2\n"), 1);
  EXPECT_EQ(err.str(), "t.script:1: type nowhere: no active object named nowhere\n");
}
