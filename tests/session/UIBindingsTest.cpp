// The controls view and the touch-button editor, driven through the real script runner:
// rebinding by key and pad, what a capture ignores, cancelling, the pad list, mapping an
// unmapped pad, and the editor's drags saved and read back.
#include <fstream>
#include <sstream>

#include <SDL.h>

#include "engine/input/Input.h"
#include "engine/platform/Settings.h"
#include "engine/sdl/SdlPads.h"
#include "engine/sdl/VirtualPads.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "match/CUIController.h"
#include "match/LocalInput.h"
#include "tests/session/SessionFixture.h"
#include "tests/support/TempDir.h"
#include "ui/UIBindings.h"
#include "ui/UIMgr.h"
#include "ui/UITouchEditor.h"

namespace {
// Keeps the settings and the saved pad mappings in a temporary directory, so the tests can rebind
// and map freely without touching files outside it.
class UIBindingsTest : public SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    settingsFile = dir / "settings.json";
    std::ofstream(settingsFile) << "{}";
    Settings::instance().Open(settingsFile, [](const std::string&) {});
    // The mapping test reads this file back, so the path has to be set before a pad is mapped.
    SdlPads::SetUserMappingFile(dir / "gamecontrollerdb.txt");
    SceneManager::StartEmptyScene("Menu");
    ASSERT_NE(GameMain::instance(), nullptr);
  }
  void TearDown() override {
    // The virtual pads are process-wide; one left attached would turn up in the next test's pad
    // list and rumble count.
    VirtualPads::instance().DetachAll();
    SdlPads::SetUserMappingFile("");
    SessionFixture::TearDown();
  }
  // The frame lets the view draw its labels before a test reads them.
  UIBindings* Open() {
    UIBindings* view = UIMgr::instance().OpenUI<UIBindings>();
    Frames(1);
    return view;
  }
  // Read from the disk and not from Settings, so a change held only in memory would not pass as
  // saved.
  std::string SettingsText() {
    std::ifstream in(settingsFile);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // An absent object or one without a text gives "?", so the comparison fails with something
  // readable where a null pointer would end the run.
  std::string Label(const std::string& name) {
    Object* o = SceneManager::FindObject(name);
    auto* t = o ? o->GetComponentInChildren<Text>() : nullptr;
    return t ? t->text : "?";
  }

  TempDir dir;
  std::string settingsFile;
};

TEST_F(UIBindingsTest, ASlotTakesTheNextKeyAndSavesAtOnce) {
  UIBindings* view = Open();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(Label("bindJump0"), "W");
  EXPECT_EQ(Label("bindLeft1"), "←");
  // Only the clicked slot changes: jump goes from key:W,key:Up,pad:a to key:Space,key:Up,pad:a.
  ASSERT_EQ(Script("click bindJump0\n"
                   "expect-text bindJump0 请按键……\n"
                   "key down Space\n"
                   "key up Space\n"
                   "expect-text bindJump0 Space\n"
                   "expect-bind jump key:Space,key:Up,pad:a\n"),
            0)
      << scriptErr;
  EXPECT_NE(SettingsText().find("\"input.bind.jump\": \"key:Space,key:Up,pad:a\""), std::string::npos)
      << SettingsText();

  // A key of another action moves, with a message; what was held at the start waits for
  // its release.
  ASSERT_EQ(Script("key down d\n"
                   "click bindCatch1\n"
                   "wait 0.2\n"
                   "expect-bind catch key:J,pad:x\n"
                   "key up d\n"
                   "key down d\n"
                   "key up d\n"
                   "expect-bind catch key:J,key:D\n"
                   "expect-bind right key:Right,pad:dpright,pad:leftx+\n"
                   "expect-text message D 已从“右移”移到“抓”\n"),
            0)
      << scriptErr;

  // Esc cancels, and so do five seconds of nothing.
  ASSERT_EQ(Script("click bindShow0\n"
                   "key down Escape\n"
                   "key up Escape\n"
                   "expect-text message 已取消\n"
                   "expect-bind show key:S,pad:y\n"
                   "click bindShow0\n"
                   "wait 5.1\n"
                   "expect-text bindShow0 S\n"
                   "key down q\n"
                   "key up q\n"
                   "expect-bind show key:S,pad:y\n"),
            0)
      << scriptErr;

  // Reset has to undo both sides of what came before, the slot that was set and the action that a
  // key was moved into.
  ASSERT_EQ(Script("click btnReset\nexpect-bind catch key:J,pad:x\nexpect-bind jump key:W,key:Up,pad:a\n"), 0)
      << scriptErr;
}

TEST_F(UIBindingsTest, PadsBindAndAreListed) {
  Open();
  // The stick already rests at -12000 when the wait begins, so it must not be taken in place of
  // button b. The trigger moves only after its capture has started, and its direction is stored as
  // the plus sign in righttrigger+.
  ASSERT_EQ(Script("pad attach Stick joystick\n"
                   "pad attach Pad\n"
                   "pad axis Pad leftx -12000\n"  // resting off centre: ignored by the wait
                   "click bindShow1\n"
                   "pad button Pad b down\n"
                   "pad button Pad b up\n"
                   "expect-bind show key:S,pad:b\n"
                   "click bindCatch1\n"
                   "pad axis Pad righttrigger 30000\n"
                   "expect-bind catch key:J,pad:righttrigger+\n"
                   "expect-text bindCatch1 RT\n"),
            0)
      << scriptErr;
  std::string list = Label("padList");
  EXPECT_NE(list.find("Stick（Joystick） GUID "), std::string::npos) << list;
  EXPECT_NE(list.find("未映射"), std::string::npos) << list;
  EXPECT_NE(list.find("Pad（Virtual）"), std::string::npos) << list;
  // The message counts both pads, the unmapped one included.
  ASSERT_EQ(Script("click btnRumbleTest\nexpect-text message 2 个手柄在震动\n"), 0) << scriptErr;
  EXPECT_EQ(VirtualPads::instance().RumbleCount("Pad"), 1);
  EXPECT_EQ(VirtualPads::instance().RumbleCount("Stick"), 1) << "a plain joystick with motors rumbles too";
}

TEST_F(UIBindingsTest, AnUnmappedPadIsMappedByPressingWhatIsAsked) {
  Open();
  // The prompts come in a fixed order, so the script has to answer them in that order: four
  // buttons, eight skipped, then two axes, 14 in all.
  std::string script = "pad attach Stick joystick\nclick btnMapPad\nexpect-text message 请按手柄上的 A（Esc 跳过）\n";
  for (int b = 0; b < 4; ++b)  // a, b, x, y
    script += "pad button Stick " + std::to_string(b) + " down\npad button Stick " + std::to_string(b) + " up\n";
  // Esc skips only the current question here, whereas in a key capture it cancels the whole wait.
  for (int skip = 0; skip < 8; ++skip) script += "key down Escape\nkey up Escape\n";  // back ... dpright
  // Each axis goes back to 0 before the next question, so that its deflection is not there to
  // answer that one as well. The second is pushed to the negative side and is still stored as
  // plain a1.
  script += "pad axis Stick 0 30000\npad axis Stick 0 0\npad axis Stick 1 -30000\npad axis Stick 1 0\n";
  script += "expect-text message 手柄映射已保存\n";
  ASSERT_EQ(Script(script), 0) << scriptErr;
  std::ifstream in(dir / "gamecontrollerdb.txt");
  std::string line;
  std::getline(in, line);
  // The GUID is taken from the attached pad, so the expected line does not depend on how it is
  // formed. Skipped controls leave no entry in the line.
  const PadState* p = Input::FindPad(VirtualPads::instance().InstanceId("Stick"));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(line, p->info.guid + ",Stick,a:b0,b:b1,x:b2,y:b3,leftx:a0,lefty:a1,");
}

TEST_F(UIBindingsTest, TheEditorsDragsAreSavedAndReadBack) {
  Open();
  ASSERT_EQ(Script("click btnTouchEdit\nwait-object editJump 2\n"), 0) << scriptErr;
  auto* editor = UIMgr::instance().OpenUI<UITouchEditor>();
  ASSERT_NE(editor, nullptr);
  // Script coordinates are canvas units from the top left; at 1920 x 1080 they are pixels.
  auto toScript = [](Vector2 screen) {
    // Screen rectangles count y from the bottom and scripts from the top, so y 1000 becomes 80.
    // The casts drop fractions, which puts a touch up to one unit off.
    return std::to_string(static_cast<int>(screen.x)) + " " + std::to_string(static_cast<int>(1080 - screen.y));
  };
  Rect jump = editor->RectOf("editJump");
  Rect left = editor->RectOf("editLeft");
  Rect catchRect = editor->RectOf("editCatch");
  // Adding 300 to y moves the button up, as y grows upwards here.
  std::string moveJump = "touch down 1 " + toScript(jump.center()) + "\n" + "touch move 1 " +
                         toScript({jump.center().x - 600, jump.center().y + 300}) + "\n" + "touch up 1 0 0\n";
  // The corner of the left button, dragged 20 right (its neighbour is 30 away) and 60 up.
  Vector2 corner{left.xMax() - 5, left.y + 5};
  std::string resizeLeft = "touch down 2 " + toScript(corner) + "\n" + "touch move 2 " +
                           toScript({corner.x + 20, corner.y + 60}) + "\n" + "touch up 2 0 0\n";
  // The catch button dragged onto the show button stops where it fitted.
  Rect show = editor->RectOf("editShow");
  // Each drag has its own finger and ends before the next one starts, so no two of them act at
  // once.
  std::string overlap = "touch down 3 " + toScript(catchRect.center()) + "\n" + "touch move 3 " +
                        toScript(show.center()) + "\n" + "touch up 3 0 0\n";
  ASSERT_EQ(Script(moveJump + resizeLeft + overlap), 0) << scriptErr;
  Rect jumpNow = editor->RectOf("editJump");
  Rect leftNow = editor->RectOf("editLeft");
  // One step is 19.2 across and 10.8 up. A move of 600 is 31.25 steps, rounded to 31, or 595.2; a
  // move of 300 is about 27.8 steps, rounded to 28, or 302.4. The tolerance of 20 allows about one
  // more step across.
  EXPECT_NEAR(jumpNow.x, jump.x - 595.2f, 20.0f) << "moved, in 1 % steps";
  EXPECT_NEAR(jumpNow.y, jump.y + 302.4f, 20.0f);
  EXPECT_NEAR(leftNow.width, left.width + 20, 20.0f) << "resized from its corner";
  EXPECT_NEAR(leftNow.height, left.height - 60, 20.0f);
  // The tighter tolerance is about one vertical step of 10.8.
  EXPECT_NEAR(leftNow.yMax(), left.yMax(), 11.0f) << "its top stays";
  // Compared exactly: a refused place must leave the rectangle as it was, not nudge it.
  EXPECT_EQ(editor->RectOf("editCatch"), catchRect) << "no overlap";
  ASSERT_EQ(Script("click btnSave\n"), 0) << scriptErr;
  // Saved under the name of the control on the match's pad, ctlJump, and not under the editor's
  // own editJump.
  std::string saved = Settings::instance().GetString("input.touch.ctlJump");
  EXPECT_FALSE(saved.empty());
  EXPECT_NE(SettingsText().find("input.touch.ctlLeft"), std::string::npos);

  // Read back: a new pad, as the next match makes it, sits where the editor left it.
  Settings::instance().Open(settingsFile, [](const std::string&) {});
  // The pad gets a canvas of its own and one frame to lay itself out before it is measured.
  Object* canvas = Object::Create("UICanvas");
  canvas->AddComponent<Canvas>();
  ASSERT_NE(Resources::Instantiate("ui/ControlPad", canvas), nullptr);
  Frames(1);
  Rect r = Object::FindInScene("ctlJump")->GetComponent<RectTransform>()->ScreenRect();
  // Half a unit, not 20: the saved place is already on a step, so reading it back must not round
  // it again.
  EXPECT_NEAR(r.x, jumpNow.x, 0.5f);
  EXPECT_NEAR(r.y, jumpNow.y, 0.5f);
  EXPECT_NEAR(r.width, jumpNow.width, 0.5f);
}

TEST_F(UIBindingsTest, ABindingSurvivesARestartOfTheSettings) {
  LocalInput& input = LocalInput::instance();
  input.Load(Settings::instance());
  input.bindings.Bind(InputBindings::Jump, 0, *InputSource::Parse("key:Space"));
  ASSERT_TRUE(input.bindings.Save(Settings::instance()));
  // Puts W back in memory, so that Space can only come from the file that Load reads next.
  input.bindings.ResetToDefaults();
  Settings::instance().Open(settingsFile, [](const std::string&) {});  // as the next run reads it
  input.Load(Settings::instance());
  Input::QueueKey(' ', true);
  Frames(1);
  // The whole value is compared, so Space must set the jump bit and no other.
  EXPECT_EQ(input.Compute().b, 0x04) << "Space jumps";
  // Released again, so the key is not still held when the test ends.
  Input::QueueKey(' ', false);
  Frames(1);
}
}  // namespace
