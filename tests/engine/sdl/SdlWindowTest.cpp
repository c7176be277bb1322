/*
 * Runs the engine in an SDL window on a virtual X display and checks what the game sees of keys,
 * mouse, fingers, pads, typed text and window events. Most tests push hand-made events into SDL's
 * queue, run frames so that the backend hands them on as Input, and then read the counters of a
 * Probe component in a small scene. The display is shared by the suite, while window, engine and
 * scene are made anew for each test. The engine has to go before the backend it draws to. The last
 * test renders the same scene with the headless backend and compares the pictures byte by byte.
 */
#include <memory>
#include <set>

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include "base/Log.h"
#include "engine/headless/HeadlessBackend.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/Engine.h"
#include "engine/scene/FrameLoop.h"
#include "engine/scene/Object.h"
#include "engine/sdl/SdlWindowBackend.h"
#include "engine/sdl/VirtualPads.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "tests/support/TempDir.h"
#include "tests/support/XvfbDisplay.h"

namespace {

// The starting size of the window. PushFinger divides by it too, so finger positions are right
// only while the window has this size.
constexpr int kWidth = 320;
constexpr int kHeight = 180;

// Counts what the game would see: key presses, clicks and the touches of every frame.
struct Probe : Component {
  int keyDowns = 0;
  int clicks = 0;
  // Frames without touches add no entry, so back() is the latest frame that had a touch, not the
  // latest frame.
  std::vector<std::vector<Touch>> framesWithTouches;
  std::string typed;
  void Update() override {
    if (Input::GetKeyDown('a')) ++keyDowns;
    // Counted in the same number as 'a', so an F11 that leaks through makes keyDowns wrong.
    if (Input::GetKeyDown(SDLK_F11)) ++keyDowns;  // must never arrive
    if (!Input::touches().empty()) framesWithTouches.push_back(Input::touches());
    typed += Input::inputString();
  }
};

// A small scene with the world and the canvas: a camera, two sprites, a button and a label
// with Latin and Chinese text.
Probe* BuildScene(RectTransform** buttonRect) {
  Object* cam = Object::Create("cam");
  cam->AddComponent<Camera>()->background = {0.1f, 0.2f, 0.3f, 1.0f};
  Object* box = Object::Create("box");
  box->localPosition = {1.5f, -1.0f};
  box->localScale = {200.0f, 100.0f, 1.0f};
  auto* sprite = box->AddComponent<SpriteRenderer>();
  sprite->sprite = Sprite::Square(100.0f);
  sprite->color = {0.9f, 0.3f, 0.2f, 1.0f};
  Object* ghost = Object::Create("ghost");
  ghost->localPosition = {2.0f, -0.5f};
  ghost->localScale = {150.0f, 150.0f, 1.0f};
  auto* translucent = ghost->AddComponent<SpriteRenderer>();
  translucent->sprite = Sprite::Square(100.0f);
  // Half transparent, so the picture also depends on blending and not just on opaque fills.
  translucent->color = {0.2f, 0.9f, 0.4f, 0.5f};
  translucent->sortingOrder = 1;

  Object* canvas = Object::Create("canvas");
  canvas->AddComponent<Canvas>();
  Object* button = Object::Create("btn", canvas);
  auto* rect = button->AddComponent<RectTransform>();
  rect->sizeDelta = {500.0f, 300.0f};
  button->localPosition = {-500.0f, 100.0f};
  button->AddComponent<Image>()->color = {0.2f, 0.3f, 0.9f, 0.8f};
  auto* clickable = button->AddComponent<Button>();
  Object* label = Object::Create("label", canvas);
  auto* labelRect = label->AddComponent<RectTransform>();
  labelRect->sizeDelta = {1400.0f, 200.0f};
  label->localPosition = {200.0f, -300.0f};
  auto* text = label->AddComponent<Text>();
  text->text = "Boxparty 派对 0.0.4";
  text->fontSize = 90;
  text->color = {1.0f, 1.0f, 0.8f, 1.0f};

  Probe* probe = Object::Create("probe")->AddComponent<Probe>();
  // Captures the pointer by value, so probe must live as long as the button can be clicked. Both
  // belong to the same scene and go with the engine.
  clickable->onClick.AddListener([probe] { ++probe->clicks; });
  *buttonRect = rect;
  return probe;
}

class SdlWindowTest : public ::testing::Test {
 protected:
  // Runs once for the suite. If there is no display, skipReason gets a text and each test skips
  // itself in SetUp.
  static void SetUpTestSuite() {
    display = std::make_unique<XvfbDisplay>(&skipReason);
    // SDL reads this variable when its video part starts, so it must be set before the first
    // window is opened.
    setenv("SDL_VIDEODRIVER", "x11", 1);
  }
  static void TearDownTestSuite() {
    unsetenv("SDL_VIDEODRIVER");
    display.reset();
  }

  void SetUp() override {
    // Returns from SetUp at once. TearDown still runs, and there the resets of the empty pointers
    // do nothing.
    if (!skipReason.empty()) GTEST_SKIP() << skipReason;
    Log::SetEcho(false);
    SdlWindowBackend::Options options;
    options.width = kWidth;
    options.height = kHeight;
    options.software = true;  // the same rasteriser as the headless backend
    std::string error;
    window = SdlWindowBackend::Open(options, error);
    ASSERT_NE(window, nullptr) << error;
    engine = std::make_unique<Engine>();
    FrameLoop::SetBackend(window.get());
    probe = BuildScene(&button);
  }
  void TearDown() override {
    // The engine holds a plain pointer to the window as its backend, so it has to go first.
    engine.reset();
    window.reset();
    Log::SetEcho(true);
  }

  // Passes a fixed frame time instead of the measured one, so results do not depend on the speed
  // of the machine.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) FrameLoop::RunFrame(1.0f / 60.0f);
  }
  // Window coordinates (y down) of the button's centre.
  SDL_Point ButtonCentre() const {
    // ScreenRect counts y from the bottom and SDL from the top. With a height of 180, a rectangle
    // at y 60 and 40 high has its centre at 80, which becomes 100 here.
    Rect r = button->ScreenRect();
    return {static_cast<int>(r.x + r.width / 2), static_cast<int>(window->ScreenHeight() - (r.y + r.height / 2))};
  }
  // SDL_PushEvent returns 1 when the event was queued, 0 when a filter dropped it and a negative
  // number on error, so only 1 will do. A failed ASSERT leaves just this helper, not the calling
  // test.
  void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }
  // Only reports a loss of focus; the real focus of the window does not change. That lets a test
  // go on sending events afterwards.
  void PushFocusLost() {
    SDL_Event lost{};
    lost.type = SDL_WINDOWEVENT;
    lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    lost.window.windowID = SDL_GetWindowID(window->window());
    Push(lost);
  }
  void PushKey(SDL_Keycode key, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = SDL_GetWindowID(window->window());
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    // Derived from the key through the current layout, so key and position always agree here. A
    // test that needs them to differ fills in the event itself.
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    Push(e);
  }
  // The parameter which names the mouse. SDL_TOUCH_MOUSEID in its place marks a mouse event that
  // SDL made from a touch.
  void PushMouseButton(SDL_Point at, bool down, Uint32 which = 0) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = SDL_GetWindowID(window->window());
    e.button.which = which;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = at.x;
    e.button.y = at.y;
    Push(e);
  }
  void PushFinger(Uint32 type, SDL_TouchID device, SDL_FingerID finger, SDL_Point at) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = device;
    e.tfinger.fingerId = finger;
    // SDL gives finger positions as fractions of the window. The half aims at the middle of the
    // pixel: x 10 becomes 10.5 / 320, which the game sees as 10.5.
    e.tfinger.x = (at.x + 0.5f) / kWidth;
    e.tfinger.y = (at.y + 0.5f) / kHeight;
    e.tfinger.pressure = 1.0f;
    e.tfinger.windowID = SDL_GetWindowID(window->window());
    Push(e);
  }
  // Takes only touches that begin, so a finger held over several frames counts once, while an id
  // used again after a lift is listed again.
  std::vector<int> FingerIdsSeen() const {
    std::vector<int> ids;
    for (const auto& frame : probe->framesWithTouches)
      for (const auto& t : frame)
        if (t.phase == TouchPhase::Began) ids.push_back(t.fingerId);
    return ids;
  }

  static inline std::unique_ptr<XvfbDisplay> display;
  // Empty means that the display is there.
  static inline std::string skipReason;
  std::unique_ptr<SdlWindowBackend> window;
  std::unique_ptr<Engine> engine;
  // Plain pointers into the scene, this one and button: they dangle as soon as the engine is
  // reset.
  Probe* probe = nullptr;
  RectTransform* button = nullptr;
};

TEST_F(SdlWindowTest, AKeyAndAClickThroughSdlsQueueReachTheGameOnce) {
  EXPECT_EQ(window->ScreenWidth(), kWidth);
  EXPECT_EQ(window->ScreenHeight(), kHeight);
  Frames(2);
  // Down and up are both queued before the next frame, so the press must be noticed even though
  // the key is up again by then.
  PushKey(SDLK_a, true);
  PushKey(SDLK_a, false);
  PushMouseButton(ButtonCentre(), true);
  // A frame between press and release, so the click spans two frames like a real one.
  Frames(1);
  PushMouseButton(ButtonCentre(), false);
  Frames(2);
  EXPECT_EQ(probe->keyDowns, 1);
  EXPECT_EQ(probe->clicks, 1);
  EXPECT_EQ(FingerIdsSeen(), std::vector<int>{0});  // the mouse is finger 0
  // A click beside the button is no click.
  PushMouseButton({5, 5}, true);
  Frames(1);
  PushMouseButton({5, 5}, false);
  Frames(2);
  EXPECT_EQ(probe->clicks, 1);
}

TEST_F(SdlWindowTest, AfterAResizeTheFrameFillsTheWindowAndClicksLandWhereTheyAre) {
  Frames(1);
  float widthBefore = button->ScreenRect().width;
  SDL_SetWindowSize(window->window(), 2 * kWidth, 2 * kHeight);
  // The window system answers a resize in its own time, so frames are run until the new size
  // arrives, at most 200. The asserts below fail if it never does.
  for (int i = 0; i < 200 && window->ScreenWidth() != 2 * kWidth; ++i) Frames(1);
  ASSERT_EQ(window->ScreenWidth(), 2 * kWidth);
  ASSERT_EQ(window->ScreenHeight(), 2 * kHeight);
  Frames(1);
  EXPECT_FLOAT_EQ(button->ScreenRect().width, 2 * widthBefore);  // the canvas grew with it
  // Worked out only now, because the button has moved with the new size.
  SDL_Point centre = ButtonCentre();
  EXPECT_GT(centre.x, kWidth / 4);
  PushMouseButton(centre, true);
  Frames(1);
  PushMouseButton(centre, false);
  Frames(2);
  EXPECT_EQ(probe->clicks, 1);
}

TEST_F(SdlWindowTest, ATouchCountsOnceEvenWithSdlsSyntheticMouseEvents) {
  // What SDL sends for one tap on a touch screen: the finger, and a mouse copy of it.
  PushFinger(SDL_FINGERDOWN, 7, 1001, ButtonCentre());
  // The device id marks this as a copy of the finger. If it were taken for a real mouse, finger 0
  // would appear next to finger 1.
  PushMouseButton(ButtonCentre(), true, SDL_TOUCH_MOUSEID);
  Frames(1);
  PushFinger(SDL_FINGERUP, 7, 1001, ButtonCentre());
  PushMouseButton(ButtonCentre(), false, SDL_TOUCH_MOUSEID);
  Frames(2);
  EXPECT_EQ(probe->clicks, 1);
  EXPECT_EQ(FingerIdsSeen(), std::vector<int>{1});

  // And the reverse: a mouse click with a touch copy of it.
  probe->framesWithTouches.clear();
  PushMouseButton(ButtonCentre(), true);
  // Here the touch is the copy, marked by SDL_MOUSE_TOUCHID, and the mouse is the one that counts.
  PushFinger(SDL_FINGERDOWN, SDL_MOUSE_TOUCHID, 0, ButtonCentre());
  Frames(1);
  PushMouseButton(ButtonCentre(), false);
  PushFinger(SDL_FINGERUP, SDL_MOUSE_TOUCHID, 0, ButtonCentre());
  Frames(2);
  // The click counter was not reset, so this is the tap from before plus one.
  EXPECT_EQ(probe->clicks, 2);
  EXPECT_EQ(FingerIdsSeen(), std::vector<int>{0});
}

TEST_F(SdlWindowTest, FingersGetSmallIdsThatComeBackWhenLifted) {
  // SDL's own finger numbers can be any value. The game gets 1 and 2 in the order of touching,
  // since 0 is the mouse.
  PushFinger(SDL_FINGERDOWN, 3, 555, {10, 10});
  PushFinger(SDL_FINGERDOWN, 3, 999, {300, 170});
  Frames(1);
  // Calling back() on an empty vector is undefined, so this has to be an ASSERT.
  ASSERT_FALSE(probe->framesWithTouches.empty());
  // A reference into the vector, good only until a later frame adds an entry, so it is not used
  // after the next Frames call.
  const auto& both = probe->framesWithTouches.back();
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0].fingerId, 1);
  EXPECT_EQ(both[1].fingerId, 2);
  // Positions in screen pixels, origin lower left.
  EXPECT_NEAR(both[0].position.x, 10.5f, 0.01f);
  EXPECT_NEAR(both[0].position.y, kHeight - 10.5f, 0.01f);
  // 180 - 170.5 gives 9.5: near the lower edge, where y is small for the game and large for SDL.
  EXPECT_NEAR(both[1].position.y, kHeight - 170.5f, 0.01f);
  PushFinger(SDL_FINGERUP, 3, 555, {10, 10});
  Frames(1);
  PushFinger(SDL_FINGERDOWN, 3, 777, {50, 50});
  Frames(1);
  // Finger 555 gave back id 1 and the new finger 777 takes it, while 999 still holds 2.
  EXPECT_EQ(FingerIdsSeen(), (std::vector<int>{1, 2, 1}));
}

TEST_F(SdlWindowTest, LosingTheFocusLetsGoOfHeldKeysAndFingers) {
  PushKey(SDLK_d, true);
  PushMouseButton({5, 5}, true);
  PushFinger(SDL_FINGERDOWN, 3, 42, {100, 100});
  Frames(1);
  EXPECT_TRUE(Input::GetKey('d'));
  // The mouse button and the finger count as one touch each.
  EXPECT_EQ(Input::touchCount(), 2);
  PushFocusLost();
  Frames(2);
  EXPECT_FALSE(Input::GetKey('d'));
  EXPECT_EQ(Input::touchCount(), 0);
  // The finger's lift after the focus came back is not a second release.
  PushFinger(SDL_FINGERUP, 3, 42, {100, 100});
  PushKey(SDLK_d, false);
  Frames(1);
  EXPECT_EQ(Input::touchCount(), 0);
  // The key was let go when the focus went, so the real release that comes later must not be
  // reported as another one. A single frame is run because GetKeyUp tells of the current frame.
  EXPECT_FALSE(Input::GetKeyUp('d'));
}

TEST_F(SdlWindowTest, PadsAndKeyPositionsReachTheGameAndFocusLossLetsGoOfPads) {
  VirtualPads& pads = VirtualPads::instance();
  ASSERT_TRUE(pads.Attach("window pad", true, nullptr));
  // The attachment travels as an event, so the pad is known to Input only after a frame.
  Frames(1);
  const PadState* pad = Input::FindPad(pads.InstanceId("window pad"));
  ASSERT_NE(pad, nullptr) << "hot-plugged through the window's event queue";
  pads.Button("window pad", "dpleft", true, nullptr);
  pads.Axis("window pad", "leftx", -30000, nullptr);
  // Filled in by hand, since PushKey would derive the position from the key and the two could not
  // disagree.
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.windowID = SDL_GetWindowID(window->window());
  key.key.keysym.sym = SDLK_z;  // an AZERTY keyboard: W's place prints z
  key.key.keysym.scancode = SDL_SCANCODE_W;
  Push(key);
  Frames(1);
  // Looked up again after the frame instead of relying on the earlier pointer.
  pad = Input::FindPad(pads.InstanceId("window pad"));
  ASSERT_NE(pad, nullptr);
  EXPECT_TRUE(pad->Button(SDL_CONTROLLER_BUTTON_DPAD_LEFT));
  EXPECT_TRUE(Input::GetKey(SDLK_z));
  EXPECT_TRUE(Input::GetScancode(SDL_SCANCODE_W));
  PushFocusLost();
  Frames(1);
  pad = Input::FindPad(pads.InstanceId("window pad"));
  ASSERT_NE(pad, nullptr);
  // Neither the button nor the stick of the virtual pad was released, so the zeros come from the
  // loss of focus alone.
  EXPECT_EQ(pad->buttons, 0u) << "nothing stays held once the window is in the background";
  EXPECT_EQ(pad->Axis(SDL_CONTROLLER_AXIS_LEFTX), 0);
  EXPECT_FALSE(Input::GetScancode(SDL_SCANCODE_W));
  // The pads are reached through a shared instance that outlives this test, so the pad is taken
  // away again.
  pads.Detach("window pad", nullptr);
  Frames(1);
  EXPECT_TRUE(Input::pads().empty());
}

TEST_F(SdlWindowTest, TypedTextArrivesOnlyWhileATextFieldHasTheFocus) {
  auto pushText = [&](const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = SDL_GetWindowID(window->window());
    // The event holds a small fixed array. SDL_strlcpy cuts longer text to fit and always ends it
    // with a zero.
    SDL_strlcpy(e.text.text, text, sizeof e.text.text);
    Push(e);
  };
  pushText("lost");
  Frames(1);
  window->SetTextInput(true);
  pushText("玩家");
  Frames(1);
  window->SetTextInput(false);
  // The first text is dropped, not kept for later: it does not turn up once text input is switched
  // on.
  EXPECT_EQ(probe->typed, "玩家");
}

TEST_F(SdlWindowTest, F11TogglesFullScreenAndClosingTheWindowQuits) {
  EXPECT_FALSE(window->isFullscreen());
  // Down and up together must toggle once. If both counted, the window would be back where it was.
  PushKey(SDLK_F11, true);
  PushKey(SDLK_F11, false);
  Frames(1);
  EXPECT_TRUE(window->isFullscreen());
  PushKey(SDLK_F11, true);
  PushKey(SDLK_F11, false);
  Frames(1);
  EXPECT_FALSE(window->isFullscreen());
  EXPECT_EQ(probe->keyDowns, 0);  // F11 belongs to the window, not the game

  EXPECT_FALSE(window->QuitRequested());
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  close.window.windowID = SDL_GetWindowID(window->window());
  Push(close);
  Frames(1);
  // Closing just raises this flag. The window object stays usable until TearDown destroys it.
  EXPECT_TRUE(window->QuitRequested());
}

TEST_F(SdlWindowTest, AMinimisedWindowPaintsNothingAndARestoredOnePaintsAtOnce) {
  Frames(3);
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = SDL_GetWindowID(window->window());
  e.window.event = SDL_WINDOWEVENT_MINIMIZED;
  // Handed straight to the backend and not through the queue, so Visible() can be checked before a
  // frame has run.
  window->HandleEvent(e);
  EXPECT_FALSE(window->Visible());
  const long before = FrameLoop::framesDrawn();
  // Without a change, an unchanged picture might also explain why nothing was drawn.
  button->object()->localPosition.x += 40;  // something visible changes meanwhile
  Frames(5);
  EXPECT_EQ(FrameLoop::framesDrawn(), before);
  e.window.event = SDL_WINDOWEVENT_RESTORED;
  window->HandleEvent(e);
  Frames(1);
  EXPECT_GE(FrameLoop::framesDrawn(), before + 1);
}

// Reads a PNG as RGBA bytes.
std::vector<Uint8> Pixels(const std::string& path, int* w, int* h) {
  // If the file cannot be loaded, the result is empty and w and h stay as the caller set them. The
  // caller starts with 0, so its size checks fail.
  SDL_Surface* loaded = IMG_Load(path.c_str());
  if (loaded == nullptr) return {};
  // RGBA32 means the bytes lie as R, G, B, A in memory whatever the byte order of the machine, so
  // two files can be compared directly.
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(loaded);
  *w = rgba->w;
  *h = rgba->h;
  std::vector<Uint8> bytes;
  for (int y = 0; y < rgba->h; ++y) {
    // A row may be padded, so it starts at y * pitch, and only its w * 4 bytes of pixels are
    // copied.
    const Uint8* row = static_cast<const Uint8*>(rgba->pixels) + y * rgba->pitch;
    bytes.insert(bytes.end(), row, row + rgba->w * 4);
  }
  SDL_FreeSurface(rgba);
  return bytes;
}

TEST_F(SdlWindowTest, TheWindowDrawsTheSamePixelsAsTheHeadlessBackend) {
  TempDir tmp;
  bool saved = false;
  Frames(3);
  FrameLoop::RequestScreenshot(tmp / "window.png", [&](bool ok) { saved = ok; });
  // The request is served when the next frame is drawn, so saved is set during this call.
  Frames(1);
  ASSERT_TRUE(saved);

  // The same scene and frame, headless.
  engine.reset();
  HeadlessBackend headless(kWidth, kHeight);
  engine = std::make_unique<Engine>();
  // The headless backend is a local and ends before TearDown, so the engine that points to it is
  // reset further down in this test.
  FrameLoop::SetBackend(&headless);
  RectTransform* unused = nullptr;
  // The members probe and button still point into the old scene, so the new rectangle goes into a
  // local instead.
  BuildScene(&unused);
  Frames(3);
  // Cleared, or the true left from the first screenshot would hide a failure of the second.
  saved = false;
  FrameLoop::RequestScreenshot(tmp / "headless.png", [&](bool ok) { saved = ok; });
  Frames(1);
  ASSERT_TRUE(saved);
  engine.reset();

  int ww = 0, wh = 0, hw = 0, hh = 0;
  std::vector<Uint8> fromWindow = Pixels(tmp / "window.png", &ww, &wh);
  std::vector<Uint8> fromHeadless = Pixels(tmp / "headless.png", &hw, &hh);
  // With both sizes checked, the two vectors have the same length and one index serves for both in
  // the loop below.
  ASSERT_EQ(ww, kWidth);
  ASSERT_EQ(wh, kHeight);
  ASSERT_EQ(hw, kWidth);
  ASSERT_EQ(hh, kHeight);
  // The size serves as "no difference yet", since no valid index can equal it.
  size_t differing = 0, first = fromWindow.size();
  for (size_t i = 0; i < fromWindow.size(); ++i) {
    if (fromWindow[i] != fromHeadless[i]) {
      ++differing;
      if (first == fromWindow.size()) first = i;
    }
  }
  // Four bytes make a pixel and a row has 320 of them: byte 1290 is in pixel 322, which is x 2, y
  // 1.
  EXPECT_EQ(differing, 0u) << "first difference at pixel " << first / 4 << " (x " << (first / 4) % kWidth << ", y "
                           << (first / 4) / kWidth << ")";
  // The picture is not empty: background, sprite, button and text all left their colours.
  std::set<uint32_t> colours;
  for (size_t i = 0; i + 3 < fromWindow.size(); i += 4) {
    // Packs red, green and blue into one number and leaves alpha out, so pixels that differ only
    // in alpha count as one colour.
    colours.insert(fromWindow[i] | fromWindow[i + 1] << 8 | fromWindow[i + 2] << 16);
  }
  // Two blank pictures would also be equal, so the comparison means something only if the scene
  // was really drawn.
  EXPECT_GT(colours.size(), 5u);
}

}  // namespace
