// The view manager and the two dialogs on the real engine: layers and depths, reuse, the
// view root across scenes, missing resources, button layout, callbacks and touches.
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "tests/session/SessionFixture.h"
#include "tests/support/TempDir.h"
#include "ui/CmdUI.h"
#include "ui/UIInput.h"
#include "ui/UIMgr.h"
#include "ui/UIMsgbox.h"

namespace {

// Opens, closes and presses views on a running engine, then compares the manager's two lists, the
// children of the view root and the callbacks' counters with what is expected. The fixture gives
// every test its own assets folder and an empty scene. Lists() reads the layers back as object
// names that end in the view's depth, and DrawOrder() reads the same names from the view root.
// Closing is complete only after a frame has passed, so the tests run Frames or a script wait
// before they check that a view is gone. Dialog tests fill a box through Set or CmdUI and press
// its buttons by object name through Script.
class UIViewA : public UIBase {};
class UIViewB : public UIBase {};
class UITopA : public UIBase {};
class UITopB : public UIBase {};
class UIWithoutClass : public UIBase {};  // its resource carries a UIViewA instead
class UINoResource : public UIBase {};
// The initializer of this constant does the registration before the tests start; the value itself
// is not read. UIWithoutClass and UINoResource get no entry, since no view of either class is
// expected to come out of a resource.
[[maybe_unused]] const bool registeredUIViewA = ComponentRegistry::Add<UIViewA>("UIViewA");
[[maybe_unused]] const bool registeredUIViewB = ComponentRegistry::Add<UIViewB>("UIViewB");
[[maybe_unused]] const bool registeredUITopA = ComponentRegistry::Add<UITopA>("UITopA");
[[maybe_unused]] const bool registeredUITopB = ComponentRegistry::Add<UITopB>("UITopB");

// The game's assets and the test views in one assets folder.
class UIMgrTest : public SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    namespace fs = std::filesystem;
    // Without recursive the subfolders would not be copied. Both copies land in the same folder,
    // so a file name present in both would make the second copy throw unless overwriting is
    // allowed; the test data then wins.
    const auto opts = fs::copy_options::recursive | fs::copy_options::overwrite_existing;
    fs::copy(BP_SOURCE_DIR "/assets", assets.path, opts);
    fs::copy(BP_SOURCE_DIR "/tests/data/session", assets.path, opts);
    // The root moves before the cache is cleared, so whatever is loaded from here on comes from
    // this test's folder and not from one used earlier.
    Resources::SetRoot(assets.path);
    Resources::ClearCache();
    GameMain::instance();
    SceneManager::StartEmptyScene("Views");
  }
  void TearDown() override {
    SessionFixture::TearDown();
    // The assets member is destroyed only after TearDown, so its owner still exists here. Emptying
    // the cache keeps resources read from this folder out of the next test.
    Resources::ClearCache();
  }

  UIMgr& mgr() { return UIMgr::instance(); }

  // "name name|name name": the normal list, then the top list, by object name.
  std::string Lists() {
    // With UIViewA, UIViewB and UITopA opened in that order the result is "UIViewA0
    // UIViewB1|UITopA100"; with nothing open it is "|".
    std::string s;
    for (auto* v : mgr().uiList) s += (s.empty() ? "" : " ") + v->object()->name();
    s += "|";
    // The first loop can ask whether s is empty to decide on a separator, but here s already holds
    // at least the bar, so a flag marks the first name.
    bool first = true;
    for (auto* v : mgr().uiTopList) {
      s += (first ? "" : " ") + v->object()->name();
      first = false;
    }
    return s;
  }
  // The views among the view root's children, in draw order.
  std::string DrawOrder() {
    std::string s;
    // Children without a UIBase component are passed over, and so are views already marked
    // destroyed, so the result can be compared with the lists.
    Object* root = mgr().uiCanvas();
    for (int i = 0; i < root->childCount(); ++i)
      if (root->GetChild(i)->GetComponent<UIBase>() && !root->GetChild(i)->isDestroyed())
        s += (s.empty() ? "" : " ") + root->GetChild(i)->name();
    return s;
  }

  TempDir assets;
};

// The steps share one session, so the lists expected after a step include the views that earlier
// steps left open.
struct Step {
  const char* action;  // "open X" or "close X"
  const char* lists;   // expected Lists() after it
};

TEST_F(UIMgrTest, LayersAndDepthsFollowTheOrderOfOpening) {
  // OpenUI takes the class as a template argument, so the name from the table is mapped to a call
  // by hand. A name that matches none of the first three opens UITopB.
  auto open = [this](const std::string& cls) -> UIBase* {
    if (cls == "UIViewA") return mgr().OpenUI<UIViewA>();
    if (cls == "UIViewB") return mgr().OpenUI<UIViewB>();
    if (cls == "UITopA") return mgr().OpenUI<UITopA>();
    return mgr().OpenUI<UITopB>();
  };
  // A view gets the depth of the last one in its layer plus one, or the layer's base, 0 or 100, if
  // the layer is empty. Gaps are not filled: once UIViewB is closed, UIViewA stays at 3 and the
  // next UIViewB gets 4, not 1.
  const std::vector<Step> steps = {
      {"open UIViewA", "UIViewA0|"},
      {"open UIViewB", "UIViewA0 UIViewB1|"},
      {"open UIViewA", "UIViewB1 UIViewA2|"},  // reopened: above the views opened in between
      {"open UIViewA", "UIViewB1 UIViewA3|"},  // already last: its own depth plus one
      {"open UITopA", "UIViewB1 UIViewA3|UITopA100"},
      {"open UITopB", "UIViewB1 UIViewA3|UITopA100 UITopB101"},
      {"close UIViewB", "UIViewA3|UITopA100 UITopB101"},  // the others keep their depths
      {"open UIViewB", "UIViewA3 UIViewB4|UITopA100 UITopB101"},
      {"open UITopA", "UIViewA3 UIViewB4|UITopB101 UITopA102"},
      {"close UIViewA", "UIViewB4|UITopB101 UITopA102"},
      {"close UIViewB", "|UITopB101 UITopA102"},
      {"open UIViewB", "UIViewB0|UITopB101 UITopA102"},  // an empty layer starts again at 0
      {"close UITopB", "UIViewB0|UITopA102"},
      {"close UITopA", "UIViewB0|"},
      {"open UITopB", "UIViewB0|UITopB100"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.action);
    std::string action = step.action;
    std::string cls = action.substr(action.find(' ') + 1);
    if (action.rfind("open", 0) == 0) {
      UIBase* first = open(cls);
      ASSERT_NE(first, nullptr);
    } else {
      UIBase* view = open(cls);  // the open one, brought up; then closed
      view->Destroy();
      Frames(1);
    }
    EXPECT_EQ(Lists(), step.lists);
    // Drawn in layer order: every normal view under every top view.
    std::string expectedOrder = step.lists;
    // "UIViewB0|UITopA102" becomes "UIViewB0 UITopA102". An empty layer leaves a blank at one end,
    // as in "UIViewA0|", so both ends are trimmed; the check for an empty string guards back().
    std::replace(expectedOrder.begin(), expectedOrder.end(), '|', ' ');
    expectedOrder.erase(0, expectedOrder.find_first_not_of(' '));
    if (!expectedOrder.empty() && expectedOrder.back() == ' ') expectedOrder.pop_back();
    EXPECT_EQ(DrawOrder(), expectedOrder);
  }
}

TEST_F(UIMgrTest, OpeningAnOpenViewReturnsItUnchanged) {
  UIViewA* a = mgr().OpenUI<UIViewA>();
  // A position that no layout would give by chance: if the second OpenUI built the view anew or
  // placed it again, 12 would be lost.
  a->object()->localPosition = Vector3(12, 34, 0);
  mgr().OpenUI<UIViewB>();
  EXPECT_EQ(mgr().OpenUI<UIViewA>(), a);
  EXPECT_EQ(a->object()->localPosition.x, 12);
  EXPECT_EQ(mgr().uiList.size(), 2u);
}

TEST_F(UIMgrTest, AMissingResourceOrComponentYieldsNoViewAndLeavesNothingBehind) {
  EXPECT_EQ(mgr().OpenUI<UINoResource>(), nullptr);
  EXPECT_TRUE(Logged("LoadResource null:ui/UINoResource"));
  // Here the resource does load, but it carries another view class, so the lookup by component
  // type fails. The search by name after the frame shows that no object made from it stays in the
  // scene.
  EXPECT_EQ(mgr().OpenUI<UIWithoutClass>(), nullptr);
  EXPECT_EQ(LoggedCount("ui/UIWithoutClass has no UIWithoutClass component"), 1);
  Frames(1);
  EXPECT_EQ(Lists(), "|");
  EXPECT_EQ(SceneManager::FindObject("UIWithoutClass"), nullptr);
}

TEST_F(UIMgrTest, TheViewRootIsFoundAgainAfterASceneChange) {
  // Asked for before the change, so that the manager has already had a root in the old scene. The
  // pointer is not read again afterwards, because that root may be gone.
  Object* before = mgr().uiCanvas();
  ASSERT_NE(before, nullptr);
  mgr().OpenUI<UIViewA>();
  SceneManager::StartEmptyScene("Other");
  Frames(1);
  EXPECT_EQ(Lists(), "|");  // the views went with their scene
  Object* after = mgr().uiCanvas();
  ASSERT_NE(after, nullptr);
  EXPECT_FALSE(after->isDestroyed());
  UIViewA* a = mgr().OpenUI<UIViewA>();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->object()->parent(), after);
  // Depth 0 shows that the views of the old scene no longer count towards the layer.
  EXPECT_EQ(a->depth(), 0);
}

// Runs a function at its next Update, inside a frame, where destruction is deferred as it
// is for a button's action.
class InFrame : public Component {
 public:
  std::function<void()> run;
  // The exchange empties run before the call, so the action runs once even though Update comes
  // every frame, and an action that sets run again would not have it wiped.
  void Update() override {
    if (run) std::exchange(run, nullptr)();
  }
};

TEST_F(UIMgrTest, DestroyTwiceInAFrameDestroysOnceAndTheClosingViewIsNotHandedOut) {
  UIViewA* a = mgr().OpenUI<UIViewA>();
  UIViewA* reopened = nullptr;
  auto* step = Object::Create("step")->AddComponent<InFrame>();
  // Capturing by reference is fine because Frames(1) runs the action while these locals are still
  // alive.
  step->run = [&] {
    a->Destroy();
    a->Destroy();
    EXPECT_TRUE(a->isDestroy);
    // Asked to close, still there until the frame ends: a new one is made.
    reopened = mgr().OpenUI<UIViewA>();
  };
  Frames(1);
  ASSERT_NE(reopened, nullptr);
  EXPECT_NE(reopened, a);
  EXPECT_EQ(mgr().uiList.size(), 1u);
  EXPECT_EQ(mgr().uiList[0], reopened);
  // The closing view had depth 0. Had it still counted as the last of its layer, the new one would
  // have got 1.
  EXPECT_EQ(reopened->depth(), 0);
}

struct LayoutCase {
  const char* name;
  bool withNo;
  // Where the buttons are expected after Set. noY is the message box's value; the input dialog has
  // its own button row at -209 and shares only the 100000 that puts an unused No button far out of
  // view.
  float yesX, noX, noY;
};

class MsgboxLayout : public UIMgrTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(MsgboxLayout, ButtonsGoWhereTheCallbacksSay) {
  const LayoutCase& c = GetParam();
  UIMsgbox* box = mgr().OpenUI<UIMsgbox>();
  ASSERT_NE(box, nullptr);
  // Set twice the other way first: the layout follows the last Set.
  box->Set("first", nullptr, c.withNo ? nullptr : std::function<void()>([] {}), "");
  // In the OkAlone case the call before this one passed a No callback and this one passes none, so
  // the No button has to leave the row again; OkAndNo goes the opposite way.
  box->Set(
      "hello", [] {}, c.withNo ? std::function<void()>([] {}) : nullptr, "title");
  EXPECT_EQ(box->text->text, "hello");
  EXPECT_EQ(box->tile->text, "title");
  EXPECT_EQ(box->btnYes->object()->localPosition.x, c.yesX);
  EXPECT_EQ(box->btnYes->object()->localPosition.y, -177);
  EXPECT_EQ(box->btnNo->object()->localPosition.x, c.noX);
  EXPECT_EQ(box->btnNo->object()->localPosition.y, c.noY);

  UIInput* input = mgr().OpenUI<UIInput>();
  ASSERT_NE(input, nullptr);
  input->Set([](const std::string&) {},
             c.withNo ? std::function<void(const std::string&)>([](const std::string&) {}) : nullptr, "t");
  EXPECT_EQ(input->btnYes->object()->localPosition.x, c.yesX);
  EXPECT_EQ(input->btnYes->object()->localPosition.y, -209);
  EXPECT_EQ(input->btnNo->object()->localPosition.x, c.noX);
  EXPECT_EQ(input->btnNo->object()->localPosition.y, c.withNo ? -209 : c.noY);
}

// A single button is centred at x 0; two buttons stand 231 to either side, with No on the left.
INSTANTIATE_TEST_SUITE_P(Cases, MsgboxLayout,
                         ::testing::Values(LayoutCase{"OkAlone", false, 0, 0, 100000},
                                           LayoutCase{"OkAndNo", true, 231, -231, -177}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UIMgrTest, ThereIsOneMessageBoxAndANewMessageReplacesItsContent) {
  int firstOk = 0, secondOk = 0;
  UIMsgbox* a = CmdUI::ShowMsgbox("one", [&] { ++firstOk; });
  mgr().OpenUI<UIViewA>();
  // The new callback has to replace the old one. If it were added beside it, the single press
  // below would give 1 and 1 instead of 0 and 1.
  UIMsgbox* b = CmdUI::ShowMsgbox("two", [&] { ++secondOk; });
  EXPECT_EQ(a, b);
  EXPECT_EQ(b->text->text, "two");
  EXPECT_EQ(b->tile->text, "");
  ASSERT_EQ(Script("click btnYes\n"), 0) << scriptErr;
  EXPECT_EQ(firstOk, 0);
  EXPECT_EQ(secondOk, 1);  // one binding per button: one press, one run
  Frames(1);
  EXPECT_TRUE(mgr().uiTopList.empty());
}

TEST_F(UIMgrTest, AnOkCallbackThatShowsABoxGetsANewOpenBox) {
  // The callback asks for a box while the pressed one is closing. If it were handed that same box,
  // "second" would disappear together with it.
  UIMsgbox* first = CmdUI::ShowMsgbox("first", [] { CmdUI::ShowMsgbox("second", nullptr); });
  ASSERT_EQ(Script("click btnYes\nwait 0.1\nexpect-text text second\n"), 0) << scriptErr;
  ASSERT_EQ(mgr().uiTopList.size(), 1u);
  // Only the addresses are compared, since the first box is gone by now. They differ because the
  // second was made while the first still existed.
  EXPECT_NE(mgr().uiTopList[0], first);
  // Its OK is unset: pressing it only closes it.
  ASSERT_EQ(Script("click btnYes\nwait 0.1\n"), 0) << scriptErr;
  EXPECT_TRUE(mgr().uiTopList.empty());
}

TEST_F(UIMgrTest, NoRunsTheNoCallbackOnly) {
  int ok = 0, no = 0;
  UIMsgbox* box = mgr().OpenUI<UIMsgbox>();
  box->Set(
      "sure?", [&] { ++ok; }, [&] { ++no; }, "");
  ASSERT_EQ(Script("click btnNo\nwait 0.1\n"), 0) << scriptErr;
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(no, 1);
  EXPECT_TRUE(mgr().uiTopList.empty());
}

TEST_F(UIMgrTest, TheBoxTakesEveryTouchAboveTheViewsBeneathIt) {
  Object* under = Resources::Instantiate("ui/UnderBox", mgr().uiCanvas());
  ASSERT_NE(under, nullptr);
  int pressed = 0;
  under->FindDeep("btnUnder")->GetComponent<Button>()->onClick.AddListener([&] { ++pressed; });
  // This press proves that the button can be reached, so a count that stays at 1 later means the
  // box took the touch.
  ASSERT_EQ(Script("click btnUnder\n"), 0) << scriptErr;
  EXPECT_EQ(pressed, 1);
  CmdUI::ShowMsgbox("blocking", nullptr);
  // The script still returns 0: it reports that the click was carried out, not that the button
  // received it.
  ASSERT_EQ(Script("click btnUnder\n"), 0) << scriptErr;
  EXPECT_EQ(pressed, 1);
}

TEST_F(UIMgrTest, TheInputDialogHandsOverTheTextAndCloseCallsNothing) {
  std::vector<std::string> got;
  UIInput* dialog = mgr().OpenUI<UIInput>();
  ASSERT_NE(dialog, nullptr);
  dialog->Set([&](const std::string& t) { got.push_back("ok:" + t); },
              [&](const std::string& t) { got.push_back("no:" + t); }, "report");
  ASSERT_EQ(Script("type input it crashed\nclick btnYes\nwait 0.1\n"), 0) << scriptErr;
  EXPECT_EQ(got, std::vector<std::string>{"ok:it crashed"});

  // The OK press closed the dialog, so it is opened and given its callbacks again. Typing before
  // btnClose shows that entered text is dropped: neither "ok:x" nor "no:x" is added.
  dialog = mgr().OpenUI<UIInput>();
  dialog->Set([&](const std::string& t) { got.push_back("ok:" + t); },
              [&](const std::string& t) { got.push_back("no:" + t); }, "report");
  ASSERT_EQ(Script("type input x\nclick btnClose\nwait 0.1\n"), 0) << scriptErr;
  EXPECT_EQ(got.size(), 1u);
  EXPECT_TRUE(mgr().uiTopList.empty());
}

TEST_F(UIMgrTest, ShowMsgboxByStringKeyFillsTheTableText) {
  UIMsgbox* box = CmdUI::ShowMsgboxByStringKey("RoomPlayerCountErr", nullptr, 256);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text->text, StringTable::Format("RoomPlayerCountErr", 256));
  // The line above compares two results of the same table, which would also agree if both were
  // empty; finding 256 proves that the argument was filled in.
  EXPECT_NE(box->text->text.find("256"), std::string::npos);
  box = CmdUI::ShowMsgboxByStringKey("NoSuchKey", nullptr);
  EXPECT_EQ(box->text->text, "");  // a missing key: the box still opens, empty
}

}  // namespace
