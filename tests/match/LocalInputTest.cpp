// The local player's input: the bindings as the settings hold them, the OR of keys, pads
// and on-screen buttons into one byte, stick dead zones, key positions, text focus, and the
// on-screen buttons placed from the settings.
#include <SDL.h>

#include "engine/input/Input.h"
#include "engine/platform/Settings.h"
#include "engine/sdl/VirtualPads.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UIEvents.h"
#include "match/LocalInput.h"
#include "match/TouchLayout.h"
#include "tests/match/MatchFixture.h"

namespace {
// Within a hundredth of a pixel: the rectangles go through canvas units and back.
::testing::AssertionResult Near(const Rect& a, const Rect& b) {
  // The tolerance is absolute, in pixels, and applies to position and size alike.
  auto close = [](float x, float y) { return std::abs(x - y) < 0.01f; };
  if (close(a.x, b.x) && close(a.y, b.y) && close(a.width, b.width) && close(a.height, b.height))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "{" << a.x << ", " << a.y << ", " << a.width << ", " << a.height
                                       << "} is not {" << b.x << ", " << b.y << ", " << b.width << ", " << b.height
                                       << "}";
}

// Parses the text and formats the result back, so a case can compare plain strings and sees the
// normalised spelling. The problem count is optional.
std::string Usable(const std::string& text, int* problemCount = nullptr) {
  std::vector<std::string> problems;
  std::string out = InputBindings::FormatList(InputBindings::ParseList(text, &problems));
  if (problemCount) *problemCount = static_cast<int>(problems.size());
  return out;
}

TEST(InputBindingsTest, EachListEndsInItsUsableSet) {
  struct Case {
    const char* name;
    const char* text;
    const char* usable;
    int problems;
  };
  // A list keeps its first four usable sources and counts one problem per dropped entry. In the
  // garbage row the commas make five pieces but four problems, as the blank piece is skipped
  // silently. An axis needs a direction: pad:leftx is refused where pad:leftx- is taken.
  // Duplicates are found regardless of case.
  const Case cases[] = {
      {"valid", "key:Space,pad:b,pad:lefttrigger+", "key:Space,pad:b,pad:lefttrigger+", 0},
      {"any case, blanks around", " KEY:space , Pad:DPLEFT ", "key:Space,pad:dpleft", 0},
      {"unknown entries", "key:NoSuchKey,pad:a,mouse:left,pad:leftx", "pad:a", 3},
      {"duplicate", "key:W,key:w,pad:a", "key:W,pad:a", 1},
      {"five sources", "key:A,key:B,key:C,key:D,key:E", "key:A,key:B,key:C,key:D", 1},
      {"empty", "", "", 0},
      {"garbage", "%%%,,:,key:,pad:+", "", 4},
      {"axis directions", "pad:leftx-,pad:righty+", "pad:leftx-,pad:righty+", 0},
  };
  for (const Case& c : cases) {
    int problems = -1;
    EXPECT_EQ(Usable(c.text, &problems), c.usable) << c.name;
    EXPECT_EQ(problems, c.problems) << c.name;
  }
}

TEST(InputBindingsTest, DamagedSettingsNeverLeaveAnActionWithoutASource) {
  Settings& s = Settings::instance();
  s.SetString("input.bind.left", "");
  s.SetString("input.bind.right", "nonsense");
  s.SetString("input.bind.jump", "key:Space,key:J");
  // Actions are settled in order, and a source belongs to one of them. Jump keeps key:J, which
  // leaves catch with nothing, so catch falls back to its defaults; key:J is struck from those as
  // well and pad:x remains.
  s.SetString("input.bind.catch", "key:J");  // jump has it already
  s.DeleteKey("input.bind.show");
  InputBindings b;
  b.Load(s);
  EXPECT_EQ(InputBindings::FormatList(b.sources(InputBindings::Left)), "key:A,key:Left,pad:dpleft,pad:leftx-");
  EXPECT_EQ(InputBindings::FormatList(b.sources(InputBindings::Right)), "key:D,key:Right,pad:dpright,pad:leftx+");
  EXPECT_EQ(InputBindings::FormatList(b.sources(InputBindings::Jump)), "key:Space,key:J");
  EXPECT_EQ(InputBindings::FormatList(b.sources(InputBindings::Catch)), "pad:x") << "its defaults, less key:J";
  EXPECT_EQ(InputBindings::FormatList(b.sources(InputBindings::Show)), "key:S,pad:y");
  // Settings is shared between tests, so the damaged values must not stay behind.
  for (int a = 0; a < InputBindings::kActions; ++a) s.DeleteKey(InputBindings::SettingKey(a));
}

TEST(InputBindingsTest, BindingASourceElsewhereMovesIt) {
  InputBindings b;
  // Bind puts the source into the given slot, replacing what was there, and returns the other
  // action that lost it, or nullopt if none did.
  EXPECT_EQ(b.Bind(InputBindings::Jump, 0, *InputSource::Parse("key:Space")), std::nullopt);
  EXPECT_EQ(InputBindings::FormatList(b.sources(InputBindings::Jump)), "key:Space,key:Up,pad:a");
  EXPECT_EQ(b.Bind(InputBindings::Jump, 3, *InputSource::Parse("key:A")), std::optional<int>(InputBindings::Left));
  EXPECT_EQ(InputBindings::FormatList(b.sources(InputBindings::Left)), "key:Left,pad:dpleft,pad:leftx-");
  EXPECT_EQ(InputBindings::FormatList(b.sources(InputBindings::Jump)), "key:Space,key:Up,pad:a,key:A");
  // Within one action: the same slot again changes nothing; another slot moves it there.
  EXPECT_EQ(b.Bind(InputBindings::Jump, 0, *InputSource::Parse("key:Space")), std::nullopt);
  EXPECT_EQ(InputBindings::FormatList(b.sources(InputBindings::Jump)), "key:Space,key:Up,pad:a,key:A");
  // From Space, Up, pad:a, A: slot 3 takes Space in place of A, then the old Space in slot 0 is
  // dropped and the list closes up. The next call writes Space over Up in slot 0 and drops the one
  // at the end, leaving two sources.
  b.Bind(InputBindings::Jump, 3, *InputSource::Parse("key:Space"));
  EXPECT_EQ(InputBindings::FormatList(b.sources(InputBindings::Jump)), "key:Up,pad:a,key:Space");
  b.Bind(InputBindings::Jump, 0, *InputSource::Parse("key:Space"));
  EXPECT_EQ(InputBindings::FormatList(b.sources(InputBindings::Jump)), "key:Space,pad:a");
  // Catch's only key taken from it: its other default stays.
  b.SetSources(InputBindings::Catch, {*InputSource::Parse("key:J")});
  EXPECT_EQ(b.Bind(InputBindings::Show, 0, *InputSource::Parse("key:J")), std::optional<int>(InputBindings::Catch));
  EXPECT_EQ(InputBindings::FormatList(b.sources(InputBindings::Catch)), "pad:x");
}

// The input under test is the shared LocalInput, so bindings and dead zone go back to their
// defaults before a test, and pads and text focus are cleared after it.
class LocalInputTest : public MatchFixture {
 protected:
  void SetUp() override {
    MatchFixture::SetUp();
    input.bindings.ResetToDefaults();
    input.deadzone = LocalInput::kDefaultDeadzone;
  }
  void TearDown() override {
    pads.DetachAll();
    UIEvents::SetFocus(nullptr);
    MatchFixture::TearDown();
  }
  uint8_t Byte() { return input.Compute().b; }

  LocalInput& input = LocalInput::instance();
  VirtualPads& pads = VirtualPads::instance();
};

TEST_F(LocalInputTest, SourcesOfOneActionAreOred) {
  ASSERT_TRUE(pads.Attach("pad", true, nullptr));
  Frames(1);
  // The stick and the D-pad both hold left here. Letting one go must not clear the bit while the
  // other still holds it, so the byte stays 0x01 until both are released.
  pads.Axis("pad", "leftx", -30000, nullptr);
  pads.Button("pad", "dpleft", true, nullptr);
  Frames(1);
  EXPECT_EQ(Byte(), 0x01);
  pads.Button("pad", "dpleft", false, nullptr);
  Frames(1);
  EXPECT_EQ(Byte(), 0x01) << "the stick still holds left";
  pads.Button("pad", "dpleft", true, nullptr);
  pads.Button("pad", "a", true, nullptr);
  Frames(1);
  EXPECT_EQ(Byte(), 0x05) << "D-pad left with a jump";
  pads.Axis("pad", "leftx", 0, nullptr);
  pads.Button("pad", "dpleft", false, nullptr);
  pads.Button("pad", "a", false, nullptr);
  Frames(1);
  EXPECT_EQ(Byte(), 0x00);
}

TEST_F(LocalInputTest, AnyPadDrivesThePlayerAndAGonePadHoldsNothing) {
  ASSERT_TRUE(pads.Attach("one", true, nullptr));
  ASSERT_TRUE(pads.Attach("two", true, nullptr));
  Frames(1);
  // The pads' bits are merged: x on one gives 0x08, y on the other 0x10, together 0x18. Detaching
  // the first takes away its 0x08 alone.
  pads.Button("one", "x", true, nullptr);
  pads.Button("two", "y", true, nullptr);
  Frames(1);
  EXPECT_EQ(Byte(), 0x18);
  pads.Detach("one", nullptr);
  Frames(1);
  EXPECT_EQ(Byte(), 0x10) << "released in the frame it went";
}

TEST_F(LocalInputTest, TheStickCountsPastTheDeadZoneAndLetsGoBelowItLessAThousand) {
  const int pad = 900;
  Input::QueuePadAdded(PadInfo{pad, "00", "fake", "Virtual", PadStyle::Xbox, true, false});
  struct Step {
    int value;
    uint8_t byte;
  };
  // The order matters, since the result depends on the state before. A direction starts strictly
  // past 8000 and holds down to 7000, so 7500 counts on the way down from 8001 but not on the way
  // up from 6999. A swing from 32767 to -32768 changes straight from right to left.
  const Step steps[] = {{7999, 0x00}, {8000, 0x00},  {8001, 0x02},   {7500, 0x02},  {7000, 0x02},  {6999, 0x00},
                        {7500, 0x00}, {32767, 0x02}, {-32768, 0x01}, {-7200, 0x01}, {-6000, 0x00}, {0, 0x00}};
  for (const Step& s : steps) {
    Input::QueuePadAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, s.value);
    Frames(1);
    EXPECT_EQ(Byte(), s.byte) << "stick at " << s.value;
  }
  // 15000 would count as right with the default dead zone, so the 0x00 comes from the new value.
  input.deadzone = 20000;
  Input::QueuePadAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 15000);
  Frames(1);
  EXPECT_EQ(Byte(), 0x00) << "the dead zone is a setting";
  // This pad was queued directly and not attached through VirtualPads, so it is removed by hand.
  Input::QueuePadRemoved(pad);
  Frames(1);
}

TEST_F(LocalInputTest, KeysAreBoundByPosition) {
  // The character and the scancode disagree on purpose: the binding must follow the scancode. W's
  // place jumps although it prints z, while the printed w on Z's place does nothing.
  Input::QueueKey('z', true, SDL_SCANCODE_W);  // AZERTY: W's place prints z
  Frames(1);
  EXPECT_EQ(Byte(), 0x04);
  Input::QueueKey('z', false, SDL_SCANCODE_W);
  Input::QueueKey('w', true, SDL_SCANCODE_Z);  // AZERTY: Z's place prints w
  Frames(2);
  EXPECT_EQ(Byte(), 0x00);
  Input::QueueKey('w', false, SDL_SCANCODE_Z);
  Frames(1);
}

TEST_F(LocalInputTest, TypingIgnoresKeysButNotPads) {
  Object* field = Object::Create("chatLine");
  auto* f = field->AddComponent<InputField>();
  ASSERT_TRUE(pads.Attach("pad", true, nullptr));
  Frames(1);
  UIEvents::SetFocus(f);
  pads.Axis("pad", "leftx", -30000, nullptr);
  // Key and text are queued together, as typing a letter produces both. The key stays down when
  // the focus goes, and counts from then on without a new press.
  Input::QueueKey('w', true);
  Input::QueueText("w");
  Frames(1);
  EXPECT_EQ(Byte(), 0x01) << "the typed w is text; the stick still moves";
  UIEvents::SetFocus(nullptr);
  Frames(1);
  EXPECT_EQ(Byte(), 0x05) << "out of the field the held key counts again";
  Input::QueueKey('w', false);
  Frames(1);
}

TEST(TouchLayoutTest, PlacementsAreClampedIntoTheScreen) {
  struct Case {
    const char* name;
    const char* text;
    std::optional<Rect> at1920;  // screen pixels, lower left origin
  };
  // 5 % of the short side of 1920 x 1080 is 54 pixels.
  const Case cases[] = {
      {"inside", "100,500,100,200", Rect{192, 324, 192, 216}},
      {"negative", "-50,-20,100,100", Rect{0, 972, 192, 108}},
      {"past the edge", "950,980,100,100", Rect{1728, 0, 192, 108}},
      {"too small", "500,500,1,0", Rect{960, 486, 54, 54}},
      {"larger than the screen", "0,0,5000,2000", Rect{0, 0, 1920, 1080}},
      {"text", "left,top,100,100", std::nullopt},
      {"three numbers", "1,2,3", std::nullopt},
      {"five numbers", "1,2,3,4,5", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const Case& c : cases) {
    auto t = TouchLayout::Parse(c.text);
    ASSERT_EQ(t.has_value(), c.at1920.has_value()) << c.name;
    if (t) EXPECT_TRUE(Near(TouchLayout::ToScreen(*t, 1920, 1080), *c.at1920)) << c.name;
  }
  // The same placement on three shapes of screen: thousandths of each, 5 % of its short side.
  struct Shape {
    int w, h;
    Rect r;
  };
  // A height of 10 thousandths is 10.8 pixels and is raised to 54, which pushes the rectangle up
  // from the bottom edge. Read back, the top is (1080 - 54) / 1080 = 950 thousandths and the
  // height 50, so the clamped placement is what gets saved.
  const Shape shapes[] = {
      {1920, 1080, {96, 0, 96, 54}}, {2340, 1080, {117, 0, 117, 54}}, {1440, 1080, {72, 0, 72, 54}}};
  for (const Shape& s : shapes) {
    EXPECT_TRUE(Near(TouchLayout::ToScreen({50, 990, 50, 10}, s.w, s.h), s.r)) << s.w << " x " << s.h;
    auto back = TouchLayout::FromScreen(s.r, s.w, s.h);
    EXPECT_EQ(TouchLayout::Format(back), "50,950,50,50") << "what the editor saves";
  }
}

TEST_F(LocalInputTest, ButtonsArePlacedFromTheSettingsAtStartAndOnResize) {
  // Written before the pad is created, because the placements are read at its start. Opacity is a
  // percentage: 30 becomes an alpha of 0.3.
  Settings::instance().SetString("input.touch.ctlJump", "800,600,100,200");
  Settings::instance().SetString("input.touch.ctlLeft", "garbage");
  Settings::instance().SetString("input.touch.opacity", "30");
  ASSERT_NE(Resources::Instantiate("ui/ControlPad", Object::FindInScene("UICanvas")), nullptr);
  Frames(1);
  auto rectOf = [](const char* name) { return Object::FindInScene(name)->GetComponent<RectTransform>()->ScreenRect(); };
  EXPECT_TRUE(Near(rectOf("ctlJump"), Rect{1536, 216, 192, 216}));
  EXPECT_TRUE(Near(rectOf("ctlLeft"), Rect{40, 40, 180, 180})) << "a bad value keeps the template's rectangle";
  EXPECT_FLOAT_EQ(Object::FindInScene("ctlJump")->GetComponent<Image>()->color.a, 0.3f);

  // A phone turned to 19.5:9: the same thousandths of the new screen.
  HeadlessBackend wide(2340, 1080);
  FrameLoop::SetBackend(&wide);
  Frames(1);
  EXPECT_TRUE(Near(rectOf("ctlJump"), Rect{1872, 216, 234, 216}));
  // This point lies in the new rectangle, x 1872 to 2106, and outside the old one, which ended at
  // 1728, so the touch area must have moved with the picture.
  Input::QueueTouch(1, TouchPhase::Began, {1900, 300});
  Frames(1);
  EXPECT_EQ(Byte(), 0x04) << "the moved button takes the finger";
  Input::QueueTouch(1, TouchPhase::Ended, {1900, 300});
  Frames(1);
  // The loop holds a pointer to the local backend, so the fixture's own is put back before wide
  // goes out of scope.
  FrameLoop::SetBackend(backend.get());
  for (const char* k : {"input.touch.ctlJump", "input.touch.ctlLeft", "input.touch.opacity"})
    Settings::instance().DeleteKey(k);
}
}  // namespace
