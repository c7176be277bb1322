// Pads on the real headless backend, through SDL's virtual joysticks: hot-plug, what a
// frame sees of their buttons and axes, unmapped joysticks, focus loss, and the user's
// mapping file.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <SDL.h>
#include <unistd.h>

#include "engine/input/Input.h"
#include "engine/input/PadDriver.h"
#include "engine/sdl/SdlPads.h"
#include "engine/sdl/VirtualPads.h"
#include "tests/engine/EngineFixture.h"

namespace {
// The virtual pads are one shared instance that outlives each test, so what a test plugs in has to
// be unplugged again.
class PadInputTest : public EngineFixture {
 protected:
  // Unplugs the pads and resets the mapping file first, while the engine and its backend still
  // exist; the base class then destroys them.
  void TearDown() override {
    VirtualPads::instance().DetachAll();
    SdlPads::SetUserMappingFile("");
    EngineFixture::TearDown();
  }
  VirtualPads& pads = VirtualPads::instance();
  // Goes from the name to the current instance id and from there to the state, afresh on each
  // call, so it also works after a pad was plugged in again. Null when the input has no such pad.
  const PadState* Pad(const std::string& name) { return Input::FindPad(pads.InstanceId(name)); }
};

TEST_F(PadInputTest, APadComesAndGoesWithoutARestart) {
  ASSERT_TRUE(pads.Attach("pad one", true, nullptr));
  Frames(1);
  const PadState* p = Pad("pad one");
  ASSERT_NE(p, nullptr) << "seen in the frame it was plugged in";
  EXPECT_TRUE(p->info.mapped);
  EXPECT_EQ(p->info.name, "pad one");
  EXPECT_EQ(p->info.typeName, "Virtual");
  // A GUID is 16 bytes, written as 32 hex digits.
  EXPECT_EQ(p->info.guid.size(), 32u);
  EXPECT_TRUE(Logged("pads: pad one connected (Virtual, " + p->info.guid + ")"));

  pads.Button("pad one", "dpleft", true, nullptr);
  // The value is on SDL's raw axis scale, -32768 to 32767, and must arrive unchanged: no dead zone
  // or scaling is applied at this level.
  pads.Axis("pad one", "leftx", -20000, nullptr);
  Frames(1);
  ASSERT_NE(Pad("pad one"), nullptr);
  EXPECT_TRUE(Pad("pad one")->Button(SDL_CONTROLLER_BUTTON_DPAD_LEFT));
  EXPECT_EQ(Pad("pad one")->Axis(SDL_CONTROLLER_AXIS_LEFTX), -20000);
  EXPECT_EQ(Input::lastInputKind(), InputKind::Pad);

  // Taken before the pad is unplugged, because afterwards the test still needs the old id to show
  // that its state is gone.
  int oldId = pads.InstanceId("pad one");
  ASSERT_TRUE(pads.Detach("pad one", nullptr));
  Frames(1);
  EXPECT_EQ(Input::FindPad(oldId), nullptr) << "gone, with what it held, in the same frame";
  EXPECT_TRUE(Input::pads().empty());

  ASSERT_TRUE(pads.Attach("pad one", true, nullptr));
  ASSERT_TRUE(pads.Attach("pad two", true, nullptr));
  Frames(1);
  ASSERT_EQ(Input::pads().size(), 2u) << "plugged in again, and a second one, with no restart";
  pads.Button("pad two", "a", true, nullptr);
  Frames(1);
  EXPECT_TRUE(Pad("pad two")->Button(SDL_CONTROLLER_BUTTON_A));
  // Pad one was plugged in afresh: neither the press on pad two nor its own state from before may
  // show on it.
  EXPECT_FALSE(Pad("pad one")->Button(SDL_CONTROLLER_BUTTON_A));
  EXPECT_EQ(Input::lastPadId(), pads.InstanceId("pad two"));
}

TEST_F(PadInputTest, APressAndReleaseBetweenFramesIsSeenForOneFrame) {
  ASSERT_TRUE(pads.Attach("p", true, nullptr));
  Frames(1);
  // As SDL reports a quick tap: down and up between two polls.
  Input::QueuePadButton(pads.InstanceId("p"), SDL_CONTROLLER_BUTTON_X, true);
  // Both events wait in the queue for the same frame. The press is shown first and the release is
  // held back to the next frame; applied together, the tap would be lost.
  Input::QueuePadButton(pads.InstanceId("p"), SDL_CONTROLLER_BUTTON_X, false);
  Frames(1);
  EXPECT_TRUE(Pad("p")->Button(SDL_CONTROLLER_BUTTON_X));
  Frames(1);
  EXPECT_FALSE(Pad("p")->Button(SDL_CONTROLLER_BUTTON_X));
}

TEST_F(PadInputTest, AJoystickWithoutAMappingIsListedAsUnmapped) {
  ASSERT_TRUE(pads.Attach("plain stick", false, nullptr));
  Frames(1);
  const PadState* p = Pad("plain stick");
  ASSERT_NE(p, nullptr) << "never ignored in silence";
  EXPECT_FALSE(p->info.mapped);
  EXPECT_EQ(p->info.typeName, "Joystick");
  EXPECT_TRUE(
      Logged("pads: plain stick has no mapping (GUID " + p->info.guid + "); it can be mapped in the controls view"));
  // Without a mapping there are no names such as "a" or "leftx", so the button and the axis are
  // given by number.
  pads.Button("plain stick", "3", true, nullptr);
  pads.Axis("plain stick", "1", 30000, nullptr);
  Frames(1);
  // Raw buttons are a bit mask: button 3 is bit 3, the value 8. The mapped buttons checked below
  // stay 0, as nothing says what button 3 means.
  EXPECT_EQ(Pad("plain stick")->rawButtons, 1u << 3) << "raw buttons, for the mapping capture";
  EXPECT_EQ(Pad("plain stick")->rawAxes[1], 30000);
  EXPECT_EQ(Pad("plain stick")->buttons, 0u);
}

TEST_F(PadInputTest, FocusLossLetsGoOfEveryKeyAndPadButton) {
  ASSERT_TRUE(pads.Attach("p", true, nullptr));
  Frames(1);
  pads.Button("p", "a", true, nullptr);
  pads.Axis("p", "leftx", 32000, nullptr);
  Input::QueueKey('w', true);
  Frames(1);
  // Shows that the button and the key are really held first; otherwise the checks after the focus
  // loss could pass with nothing pressed.
  ASSERT_TRUE(Pad("p")->Button(SDL_CONTROLLER_BUTTON_A));
  ASSERT_TRUE(Input::GetScancode(SDL_SCANCODE_W));
  Input::QueueFocusLost();
  Frames(1);
  EXPECT_EQ(Pad("p")->buttons, 0u);
  EXPECT_EQ(Pad("p")->Axis(SDL_CONTROLLER_AXIS_LEFTX), 0);
  EXPECT_FALSE(Input::GetScancode(SDL_SCANCODE_W));
  EXPECT_FALSE(Input::GetKey('w'));
  // The key does not just vanish: the frame reports a release, so code that waits for the key to
  // come up still gets it.
  EXPECT_TRUE(Input::GetKeyUp('w'));
}

TEST_F(PadInputTest, KeysCarryTheirPosition) {
  // An AZERTY keyboard: the key where W sits on a US one prints z.
  Input::QueueKey('z', true, SDL_SCANCODE_W);
  Frames(1);
  EXPECT_TRUE(Input::GetKey('z'));
  EXPECT_TRUE(Input::GetScancode(SDL_SCANCODE_W));
  EXPECT_FALSE(Input::GetScancode(SDL_SCANCODE_Z));
  Input::QueueKey('z', false, SDL_SCANCODE_W);
  Input::QueueKey(' ', true);  // no position given: where it sits on a US keyboard
  // Two frames, because a queued press can have to wait a frame behind a release.
  Frames(2);
  EXPECT_FALSE(Input::GetScancode(SDL_SCANCODE_W));
  EXPECT_TRUE(Input::GetScancode(SDL_SCANCODE_SPACE));
}

// Adds a folder of its own and the path of a mapping file in it. The file is not created here, so
// a test can begin with it missing.
class MappingFileTest : public PadInputTest {
 protected:
  void SetUp() override {
    PadInputTest::SetUp();
    // The process id and the test's name keep runs at the same time and tests in one run out of
    // each other's folder.
    dir = std::filesystem::temp_directory_path() / ("bp-pads-" + std::to_string(::getpid()) + "-" +
                                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    file = (dir / "gamecontrollerdb.txt").string();
  }
  void TearDown() override {
    // The base class lets go of the mapping file and the pads before the folder is deleted.
    PadInputTest::TearDown();
    std::filesystem::remove_all(dir);
  }
  std::filesystem::path dir;
  std::string file;
};

// An Xbox 360 pad on Linux, which SDL maps on its own; the user's line swaps a and b.
constexpr const char* kXboxGuid = "030000005e0400008e02000014010000";

TEST_F(MappingFileTest, ALineForARealPadOverridesTheBuiltInMapping) {
  PadDriver* driver = Input::padDriver();
  ASSERT_NE(driver, nullptr);
  std::string builtIn = driver->MappingForGuid(kXboxGuid);
  // The built-in mapping must have a on button 0; otherwise finding a on button 1 later would not
  // prove that the user's line won.
  ASSERT_NE(builtIn.find("a:b0"), std::string::npos) << builtIn;
  std::string mine = std::string(kXboxGuid) + ",My Pad,a:b1,b:b0,x:b2,y:b3,leftx:a0,lefty:a1,platform:Linux,";
  // One comment, one mapping and one unreadable line give the logged counts of 1 added and 1
  // skipped; the comment counts as neither.
  std::ofstream(file) << "# my pads\n" << mine << "\nthis line is garbage\n";
  SdlPads::SetUserMappingFile(file);
  std::string now = driver->MappingForGuid(kXboxGuid);
  EXPECT_NE(now.find("My Pad,a:b1,b:b0"), std::string::npos) << now;
  EXPECT_TRUE(Logged("pads: 1 mappings added from " + file + "; 1 unreadable lines skipped"));
}

TEST_F(MappingFileTest, AMissingOrUnreadableFileIsOneLine) {
  SdlPads::SetUserMappingFile(file);
  EXPECT_TRUE(Logged("pads: no mapping file at " + file));
  // The folder takes the very path of the file, so the same call now meets something that exists
  // but is not a regular file.
  std::filesystem::create_directory(file);  // a folder in its place
  SdlPads::SetUserMappingFile(file);
  EXPECT_TRUE(Logged("pads: the mapping file " + file + " cannot be read: not a regular file"));
}

TEST_F(MappingFileTest, AnAddedMappingGoesIntoTheFileOnceForItsGuid) {
  SdlPads::SetUserMappingFile(file);
  ASSERT_TRUE(pads.Attach("plain stick", false, nullptr));
  Frames(1);
  const PadState* p = Pad("plain stick");
  ASSERT_NE(p, nullptr);
  std::string guid = p->info.guid;
  // The two lines share a GUID and differ just in the button for a, b0 against b1, so the file's
  // text shows which one was kept.
  std::string first = guid + ",plain stick,a:b0,x:b2,y:b3,dpleft:h0.8,dpright:h0.2,leftx:a0,platform:Linux,";
  std::string second = guid + ",plain stick,a:b1,x:b2,y:b3,dpleft:h0.8,dpright:h0.2,leftx:a0,platform:Linux,";
  std::string error;
  ASSERT_TRUE(Input::padDriver()->AddMapping(first, error)) << error;
  ASSERT_TRUE(Input::padDriver()->AddMapping(second, error)) << error;
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  // Compares the whole file, so a leftover first line or a second copy would show as well.
  EXPECT_EQ(text.str(), second + "\n") << "the later line replaces the earlier one";
  EXPECT_FALSE(Input::padDriver()->AddMapping("not a mapping", error));
}
}  // namespace

namespace {
TEST(SdlPadsTest, SdlsOwnEnvironmentMappingsCountToo) {
  // SDL reads SDL_GAMECONTROLLERCONFIG itself when pads open; nothing of ours stands in the way.
  const std::string line = "03000000aaaa0000bbbb000000000000,Env Pad,a:b3,b:b2,x:b1,y:b0,platform:Linux,";
  // Has to be set before the SdlPads below is made, as SDL takes the variable in when its
  // controller support starts.
  setenv("SDL_GAMECONTROLLERCONFIG", line.c_str(), 1);
  {
    // The inner block ends the object's life before the variable is removed, so the setting stays
    // in place for as long as the pads exist.
    SdlPads pads;
    ASSERT_TRUE(pads.isStarted());
    EXPECT_NE(pads.MappingForGuid("03000000aaaa0000bbbb000000000000").find("Env Pad,a:b3"), std::string::npos);
  }
  unsetenv("SDL_GAMECONTROLLERCONFIG");
}
}  // namespace
