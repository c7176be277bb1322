// UI elements driven by touches through the input system: rectangles, buttons, blockers
// and text fields.
#include "engine/input/Input.h"
#include "engine/input/KeyCode.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/Object.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/TemplateFields.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "tests/engine/EngineFixture.h"
#include "tests/engine/PasswordMode.h"

namespace {
// Reloads the form from its first Update, as game code changes scenes inside a frame.
class LoadsForm : public Component {
 public:
  // Set from LoadScene's result, so a refused load is tried again on the next Update, and a
  // successful one is not repeated if this component outlives the scene change.
  bool loaded = false;
  void Update() override {
    if (!loaded) loaded = SceneManager::LoadScene("Form");
  }
};

// Each test starts on a newly loaded Form scene with a click counter already bound to btnOk. Tests
// then act through Touch and Tap, which queue input and run frames, and look at the elements
// afterwards.
class UITest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    ASSERT_TRUE(SceneManager::LoadScene("Form"));
    canvas = Object::FindInScene("UICanvas");
    button = Object::FindInScene("btnOk")->GetComponent<Button>();
    // Bound before any listener a test adds, so the count also shows whether earlier listeners ran
    // when a later one throws.
    button->onClick.AddListener([this] { ++clicks; });
    Frames(1);
  }

  // Touches are queued in screen pixels, while the tests give positions in canvas units measured
  // from the centre.
  static Vector2 Screen(float canvasX, float canvasY) { return Canvas::CanvasToScreen({canvasX, canvasY}); }
  // One frame runs per queued phase, so a press and its release are never handled in the same
  // frame.
  void Touch(TouchPhase phase, Vector2 at, int finger = 0) {
    Input::QueueTouch(finger, phase, at);
    Frames(1);
  }
  void Tap(Vector2 at) {
    Touch(TouchPhase::Began, at);
    Touch(TouchPhase::Ended, at);
  }
  // With anchors at opposite corners and a zero sizeDelta, the image takes exactly the canvas's
  // rectangle. It is created after the form's own elements, and the caller destroys it.
  Object* Overlay(bool blocks) {
    Object* o = Object::Create("overlay", canvas);
    auto* rt = o->AddComponent<RectTransform>();
    rt->anchorMin = {0, 0};
    rt->anchorMax = {1, 1};
    rt->sizeDelta = {0, 0};
    o->AddComponent<Image>()->blocksTouches = blocks;
    return o;
  }

  Object* canvas = nullptr;
  Button* button = nullptr;
  int clicks = 0;
};
}  // namespace

// The parent is 400 x 300 around (100, 50), so it spans -100 to 300 across and -100 to 200 up.
// Expected rectangles start at their lower left corner: the stretched child is 400 - 20 = 380 wide
// and starts at -100 + 10 = -90. The scaled one doubles to 200 x 80 around the parent's centre,
// which puts its corner at (0, 10).
TEST_F(UITest, RectanglesFollowAnchorsPivotAndScale) {
  Object* parent = Object::Create("parent", canvas);
  auto* prt = parent->AddComponent<RectTransform>();
  prt->sizeDelta = {400, 300};
  parent->localPosition = {100, 50, 0};
  struct Case {
    const char* name;
    Vector2 anchorMin, anchorMax, pivot, sizeDelta;
    Vector3 position, scale;
    Rect expected;  // canvas units
  } cases[] = {
      {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 40}, {0, 0, 0}, {1, 1, 1}, {50, 30, 100, 40}},
      {"stretched with a margin", {0, 0}, {1, 1}, {0.5f, 0.5f}, {-20, -10}, {0, 0, 0}, {1, 1, 1}, {-90, -95, 380, 290}},
      {"lower left corner, pivot at its corner",
       {0, 0},
       {0, 0},
       {0, 0},
       {50, 50},
       {10, 10, 0},
       {1, 1, 1},
       {-90, -90, 50, 50}},
      {"scaled about its pivot",
       {0.5f, 0.5f},
       {0.5f, 0.5f},
       {0.5f, 0.5f},
       {100, 40},
       {0, 0, 0},
       {2, 2, 1},
       {0, 10, 200, 80}},
  };
  for (auto& c : cases) {
    Object* o = Object::Create(c.name, parent);
    auto* rt = o->AddComponent<RectTransform>();
    rt->anchorMin = c.anchorMin;
    rt->anchorMax = c.anchorMax;
    rt->pivot = c.pivot;
    rt->sizeDelta = c.sizeDelta;
    o->localPosition = c.position;
    o->localScale = c.scale;
    // No frame runs between setting the fields and this call, so the rectangle has to follow from
    // their current values.
    Rect r = rt->CanvasRect();
    EXPECT_NEAR(r.x, c.expected.x, 1e-3) << c.name;
    EXPECT_NEAR(r.y, c.expected.y, 1e-3) << c.name;
    EXPECT_NEAR(r.width, c.expected.width, 1e-3) << c.name;
    EXPECT_NEAR(r.height, c.expected.height, 1e-3) << c.name;
  }
  // At 1920 x 1080 a canvas unit is a pixel and the origin is the screen's centre.
  EXPECT_EQ(Screen(0, 0), Vector2(960, 540));
  // These two checks bracket the button's right edge: 99 units from x = -400 is inside, 101 is
  // outside.
  EXPECT_TRUE(button->object()->GetComponent<RectTransform>()->Contains(Screen(-400 + 99, 49)));
  EXPECT_FALSE(button->object()->GetComponent<RectTransform>()->Contains(Screen(-400 + 101, 0)));
}

TEST_F(UITest, ButtonClicksOnPressAndReleaseInside) {
  Vector2 inside = Screen(-400, 0), outside = Screen(0, 300);
  struct Case {
    const char* name;
    Vector2 down, up;
    int clicks;
    // Rows that leave this out end with an ordinary release; the last row replaces it with a
    // cancel.
    TouchPhase end = TouchPhase::Ended;
  } cases[] = {{"tap inside", inside, inside, 1},
               {"press inside, release outside", inside, outside, 0},
               {"press outside, release inside", outside, inside, 0},
               // The window lost the focus while the finger was down: nothing was chosen.
               {"press inside, cancelled inside", inside, inside, 0, TouchPhase::Canceled}};
  for (auto& c : cases) {
    clicks = 0;
    Touch(TouchPhase::Began, c.down);
    EXPECT_EQ(clicks, 0) << c.name << ": no click on the press alone";
    // The finger reaches the release point in a frame of its own before the touch ends, so the
    // outside rows really drag across the button's edge.
    Touch(TouchPhase::Moved, c.up);
    Touch(c.end, c.up);
    EXPECT_EQ(clicks, c.clicks) << c.name;
    EXPECT_FALSE(button->isPressed()) << c.name;
    ASSERT_EQ(Input::touchCount(), 1) << c.name;
    EXPECT_EQ(Input::touches()[0].phase, c.end) << c.name << ": the frame sees how the touch ended";
    // The finished touch is still listed after its last frame, so another frame passes before the
    // next row reuses finger 0.
    Frames(1);
  }
}

TEST_F(UITest, WhatCoversAButtonDecidesWhetherItIsPressed) {
  struct Case {
    const char* name;
    bool blocks;
    int clicks;
  } cases[] = {{"a full-screen blocker takes the touch", true, 0}, {"a plain image lets it through", false, 1}};
  for (auto& c : cases) {
    clicks = 0;
    Object* overlay = Overlay(c.blocks);
    Tap(Screen(-400, 0));
    EXPECT_EQ(clicks, c.clicks) << c.name;
    // Removed before the next row, or the first row's blocker would still cover the button when
    // the plain image is tried.
    Object::Destroy(overlay);
  }
  // Labels never take touches: the button's own label does not swallow its click.
  clicks = 0;
  // The same tap clicked through the plain image above, so a count of zero here comes from the
  // button being inactive.
  button->object()->SetActive(false);
  Tap(Screen(-400, 0));
  EXPECT_EQ(clicks, 0) << "an inactive button";
}

TEST_F(UITest, TextFieldFocusTypingBackspaceAndEnter) {
  auto* field = Object::FindInScene("nameInput")->GetComponent<InputField>();
  auto* shown = Object::FindInScene("nameInput")->Find("text")->GetComponent<Text>();
  Object* hint = Object::FindInScene("nameInput")->Find("hint");
  std::vector<std::string> submitted, ended;
  field->onSubmit.AddListener([&](const std::string& t) { submitted.push_back(t); });
  field->onEndEdit.AddListener([&](const std::string& t) { ended.push_back(t); });
  EXPECT_TRUE(hint->activeSelf());

  Input::QueueText("ignored");  // nothing focused: typing goes nowhere
  Frames(1);
  EXPECT_EQ(field->text(), "");

  Tap(Screen(300, 0));
  ASSERT_TRUE(field->isFocused());
  // The accented letter is two bytes of UTF-8. The single entry in submitted further down shows
  // that this line break did not submit either.
  Input::QueueText("h\xC3\xA9llo\n");  // the line break is not text
  Frames(1);
  EXPECT_EQ(field->text(), "h\xC3\xA9llo");
  EXPECT_EQ(shown->text, "h\xC3\xA9llo");
  EXPECT_FALSE(hint->activeSelf());
  // Three presses take off o, l and l; the two-byte letter stays whole.
  for (int i = 0; i < 3; ++i) {
    Input::QueueKey(KeyCode::Backspace, true);
    Input::QueueKey(KeyCode::Backspace, false);
    Frames(2);
  }
  EXPECT_EQ(field->text(), "h\xC3\xA9");  // a whole character at a time
  // Two characters are already there, so ten more fit: the digits go in and abcdef is dropped. The
  // result is 13 bytes long, so the limit counts characters and not bytes.
  Input::QueueText("0123456789abcdef");   // the limit is 12 characters
  Frames(1);
  EXPECT_EQ(field->text(),
            "h\xC3\xA9"
            "0123456789");
  // Return raises both events, onSubmit and onEndEdit, and drops the focus.
  Input::QueueKey(KeyCode::Return, true);
  Frames(1);
  EXPECT_FALSE(field->isFocused());
  EXPECT_EQ(submitted, (std::vector<std::string>{"h\xC3\xA9"
                                                 "0123456789"}));
  EXPECT_EQ(ended.size(), 1u);

  // A touch that begins elsewhere ends the edit without a submit.
  Tap(Screen(300, 0));
  ASSERT_TRUE(field->isFocused());
  Tap(Screen(0, 400));
  EXPECT_FALSE(field->isFocused());
  EXPECT_EQ(submitted.size(), 1u);
  EXPECT_EQ(ended.size(), 2u);
}

TEST_F(UITest, PasswordFieldShowsBullets) {
  auto* field = Object::FindInScene("pwdInput")->GetComponent<InputField>();
  auto* shown = Object::FindInScene("pwdInput")->Find("text")->GetComponent<Text>();
  ASSERT_TRUE(field->password);
  Tap(Screen(300, -200));
  Input::QueueText("s3cr\xC3\xA9t");
  Frames(1);
  EXPECT_EQ(field->text(), "s3cr\xC3\xA9t");
  // Six bullets for six characters, although the text is seven bytes long.
  EXPECT_EQ(shown->text, "\u2022\u2022\u2022\u2022\u2022\u2022");
  // The search is for the first four characters, so a log line holding just the start of the
  // password fails too.
  for (auto& line : log) EXPECT_EQ(line.find("s3cr"), std::string::npos) << line;
}

TEST_F(UITest, AClonedFieldIsItsOwnField) {
  Object* original = Object::FindInScene("nameInput");
  Object* copy = Object::Clone(original, canvas);
  ASSERT_NE(copy, nullptr);
  copy->SetName("copyInput");
  // Moved 300 units above the spot where the other tests tap the original, so the tap below
  // reaches the copy.
  copy->localPosition = {300, 300, 0};
  auto* field = copy->GetComponent<InputField>();
  ASSERT_NE(field, nullptr);
  ASSERT_NE(field->textComponent, nullptr);
  EXPECT_EQ(field->textComponent->object(), copy->Find("text"));  // points into the copy
  Tap(Screen(300, 300));
  ASSERT_TRUE(field->isFocused());
  Input::QueueText("copy");
  Frames(1);
  EXPECT_EQ(copy->Find("text")->GetComponent<Text>()->text, "copy");
  EXPECT_EQ(original->GetComponent<InputField>()->text(), "");
  EXPECT_EQ(original->Find("text")->GetComponent<Text>()->text, "");
  // The canvas itself measures as the screen in canvas units.
  auto* canvasRect = canvas->AddComponent<RectTransform>();
  EXPECT_EQ(canvasRect->size(), Vector2(1920, 1080));
}

TEST_F(UITest, ActionsBoundInCodeThatThrowAreLoggedAndTheFrameGoesOn) {
  auto* field = Object::FindInScene("nameInput")->GetComponent<InputField>();
  field->onEndEdit.AddListener([](const std::string&) { throw std::runtime_error("end edit"); });
  button->onClick.AddListener([] { throw std::runtime_error("click"); });
  // Registered through SceneManager and not on an object of the scene, so the handle is kept to
  // remove it later.
  int listener = SceneManager::AddLoadedListener([](const std::string&) { throw std::runtime_error("loaded"); });

  Tap(Screen(300, 0));
  ASSERT_TRUE(field->isFocused());
  Tap(Screen(0, 400));  // the touch elsewhere ends the edit from the touch routing
  EXPECT_FALSE(field->isFocused());
  Tap(Screen(-400, 0));  // btnOk
  EXPECT_EQ(clicks, 1);  // the listener bound before the throwing one still ran
  auto* loader = Object::Create("loader")->AddComponent<LoadsForm>();
  // The load is started by this component's own Update; its object has to survive it for loaded to
  // be read afterwards.
  Object::DontDestroyOnLoad(loader->object());
  Frames(1);  // the load inside the frame calls the listener at the frame's end
  SceneManager::RemoveLoadedListener(listener);
  EXPECT_TRUE(loader->loaded);
  // Each exception's own text must turn up in at least one log line, so a bare notice that
  // something failed is not enough.
  for (const char* what : {"end edit", "click", "loaded"}) {
    bool seen = false;
    for (auto& line : log) seen = seen || line.find(what) != std::string::npos;
    EXPECT_TRUE(seen) << what;
  }
}
