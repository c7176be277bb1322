// The main menu's support screens: quick messages saved to the settings file, problem
// reports as the report service receives them, the browser reached only with web
// addresses, and the donation view's dodging decline button.
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "engine/input/Input.h"
#include "engine/platform/Browser.h"
#include "engine/platform/HttpClient.h"
#include "engine/platform/Settings.h"
#include "engine/scene/Object.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "session/ChatMgr.h"
#include "session/CmdReport.h"
#include "session/StringTable.h"
#include "session/UserMgr.h"
#include "tests/session/SessionFixture.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/TempDir.h"
#include "ui/UIInput.h"
#include "ui/UIMain.h"
#include "ui/UIMgr.h"
#include "ui/UIMsgSetting.h"
#include "ui/UIReport.h"
#include "ui/UISaiqian.h"
#include "ui/UIToast.h"

namespace {

// Turns a posted form back into its fields. The body is split at & and = before anything is
// unescaped, so an escaped sign inside a value cannot split it: "info=a%26b%3Dc" gives info the
// value "a&b=c".
std::map<std::string, std::string> DecodeForm(const std::string& body) {
  auto unhex = [](const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
      // Two characters must follow the percent sign; a cut-off "%2" at the end is copied as it
      // stands.
      if (s[i] == '%' && i + 2 < s.size()) {
        out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        out += s[i] == '+' ? ' ' : s[i];
      }
    }
    return out;
  };
  std::map<std::string, std::string> m;
  std::stringstream in(body);
  std::string pair;
  while (std::getline(in, pair, '&')) {
    size_t eq = pair.find('=');
    // A part without = becomes a key with an empty value, because substr with npos takes the whole
    // part.
    m[unhex(pair.substr(0, eq))] = eq == std::string::npos ? "" : unhex(pair.substr(eq + 1));
  }
  return m;
}

// Owns the HTTP client and the browser that the code under test reaches through shared pointers,
// and gives each test its own settings file.
class SupportScreensTest : public SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    Input::Reset();
    // Work the client hands over goes through FrameLoop::Post, so a test that waits for a reply
    // has to keep running frames.
    http = std::make_unique<HttpClient>([](std::function<void()> fn) { FrameLoop::Post(std::move(fn)); },
                                        [](const std::string&) {});
    HttpClient::SetShared(http.get());
    // The lines the browser reports land in `opened`, which the tests read to learn what became of
    // an address.
    browser = std::make_unique<Browser>(true, [this](const std::string& line) { opened.push_back(line); });
    Browser::SetShared(browser.get());
    settingsFile = dir / "settings.json";
    std::ofstream(settingsFile) << "{}";
    Settings::instance().Open(settingsFile, [](const std::string&) {});
    // The user is kept process-wide, so one left by an earlier test would show up in this test's
    // reports.
    UserMgr::instance().OnRemoveSelf();
    SceneManager::StartEmptyScene("Menu");
    root = GameMain::instance();
  }
  void TearDown() override {
    Input::Reset();
    UserMgr::instance().OnRemoveSelf();
    // The engine goes down while the browser and the client still exist; after that each shared
    // pointer is cleared before its object is destroyed, so it never points at a dead one.
    SessionFixture::TearDown();
    Browser::SetShared(nullptr);
    browser.reset();
    HttpClient::SetShared(nullptr);
    http.reset();
    ChatMgr::instance().LoadQuickMsgs();
  }
  // Runs frames until the condition holds, and returns false once the limit has passed. The
  // condition is tested first, so one that already holds costs no frame. The short sleep gives
  // other threads time to work between frames.
  bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  static Vector2 Centre(Object* o) { return o->GetComponent<RectTransform>()->ScreenRect().center(); }

  TempDir dir;
  std::string settingsFile;
  std::unique_ptr<HttpClient> http;
  std::unique_ptr<Browser> browser;
  std::vector<std::string> opened;
  GameMain* root = nullptr;
};

TEST_F(SupportScreensTest, SaveStoresEveryFieldInTheSettingsFileAnEmptyOneToo) {
  // Set before the view opens, since the view fills its fields from this list.
  ChatMgr::instance().quickMsgList = {"a", "b", "c", "d"};
  UIMsgSetting* view = UIMgr::instance().OpenUI<UIMsgSetting>();
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->ipts.size(), 4u);
  EXPECT_EQ(view->ipts[2]->text(), "c") << "filled from the quick messages";
  // Text outside ASCII, an empty field, signs with a meaning in formats and forms, and quotes that
  // JSON has to escape.
  const std::vector<std::string> want = {"你好", "", "{0} & a=b", "\"quoted\""};
  for (size_t i = 0; i < 4; ++i) view->ipts[i]->SetText(want[i]);
  view->Save();
  Frames(1);
  EXPECT_TRUE(view == nullptr || UIMgr::instance().uiTopList.empty()) << "closed";
  EXPECT_EQ(ChatMgr::instance().quickMsgList, want);

  // From the file, as the next start reads it.
  Settings reread;
  // A second Settings object has none of the first one's memory, so what it returns was really
  // written to the file.
  ASSERT_TRUE(reread.Open(settingsFile, [](const std::string&) {}));
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(reread.HasKey(ChatMgr::QuickKey(i))) << i;
    // The default "absent" tells a stored empty text from a key that was never written.
    EXPECT_EQ(reread.GetString(ChatMgr::QuickKey(i), "absent"), want[i]) << i;
  }
  // The shared settings are read again too, so that the list is rebuilt from the file and not just
  // left as Save set it.
  Settings::instance().Open(settingsFile, [](const std::string&) {});
  ChatMgr::instance().LoadQuickMsgs();
  EXPECT_EQ(ChatMgr::instance().quickMsgList, want);
}

TEST_F(SupportScreensTest, AReportReachesTheAddressTheServiceNamesWithItsFieldsIntact) {
  std::string answer;
  int status = 200;
  // The handler reads `answer` and `status` by reference, so each case changes what the service
  // says by assigning them before it sends. Sending takes two steps: a GET to REPORT_URL fetches
  // an address, then the report is posted there.
  HttpTestServer web([&](const HttpTestServer::Request& r) {
    HttpTestServer::Answer a;
    if (r.method == "GET") {
      a.status = status;
      a.body = answer;
    }
    return a;
  });
  ConfigSettings::REPORT_URL = web.Url("/report");
  const std::string post = web.Url("/post");
  // Every part would come back changed if escaping were left out: the & would end the field, and
  // the literal %20 would turn into a space.
  const std::string text = "坏了 & a=b\n第二行%20";
  struct Case {
    const char* name;
    std::string answer;
    int status;
    const char* user;  // logged in as, or null
    bool posted;
    int droppedLines;
  } cases[] = {
      {"an answer of several lines is one address", post.substr(0, 10) + "\n" + post.substr(10) + "\r\n", 200, nullptr,
       true, 0},
      {"logged in: the user goes with it", post, 200, "小明", true, 0},
      {"a failed lookup ends silently", post, 500, nullptr, false, 0},
      {"a file address is dropped", "file:///etc/passwd", 200, nullptr, false, 1},
      {"an address with a space is dropped", post + " x", 200, nullptr, false, 1},
  };
  for (const auto& c : cases) {
    answer = c.answer;
    status = c.status;
    UserMgr::instance().OnRemoveSelf();
    if (c.user) UserMgr::instance().SetUserSelf().name = c.user;
    // Requests and log lines add up over the cases, so each case is judged by its difference: one
    // request for the lookup alone, two when the report follows.
    const size_t before = web.Requests().size();
    const int droppedBefore = LoggedCount("report:");
    CmdReport::SendReport(text);
    ASSERT_TRUE(PumpUntil([&] { return web.Requests().size() >= before + 1; })) << c.name;
    // Long enough for a POST to follow.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    // The result is ignored because this only lets time pass while frames run; without frames a
    // POST could be held back and the count would prove nothing.
    PumpUntil([&] { return std::chrono::steady_clock::now() > until; });
    auto reqs = web.Requests();
    EXPECT_EQ(reqs.size(), before + (c.posted ? 2 : 1)) << c.name;
    EXPECT_EQ(LoggedCount("report:") - droppedBefore, c.droppedLines) << c.name;
    // A report that went is confirmed with a toast; one that did not ends silently.
    UIToast* toast = nullptr;
    // A toast marked as destroyed may still be in the list and must not count for this case.
    for (UIBase* v : UIMgr::instance().uiTopList)
      if (auto* t = dynamic_cast<UIToast*>(v); t && !t->isDestroy) toast = t;
    EXPECT_EQ(toast != nullptr, c.posted) << c.name;
    if (toast) {
      EXPECT_EQ(toast->text->text, StringTable::Get("ReportSent")) << c.name;
      // Removed here so that the next case does not find it and take it for its own.
      toast->Destroy();
      Frames(1);
    }
    // Without a second request, back() would be the lookup and its fields would mean nothing; the
    // count above has already failed in that case.
    if (!c.posted || reqs.size() < before + 2) continue;
    const auto& p = reqs.back();
    EXPECT_EQ(p.method, "POST");
    EXPECT_EQ(p.target, "/post") << c.name;
    auto form = DecodeForm(p.body);
    EXPECT_EQ(form["info"], text) << c.name;
    EXPECT_EQ(form["ver"], "0.0.4");
    if (c.user) {
      EXPECT_EQ(form["usr"], c.user);
    } else {
      // Counted, not read: operator[] would give an empty text for an absent field and hide the
      // difference.
      EXPECT_EQ(form.count("usr"), 0u) << c.name;
    }
  }

  // After a kick-out the report carries no user.
  answer = post;
  status = 200;
  UserMgr::instance().SetUserSelf().name = "小明";
  root->HnadleKickOutNotify({});
  Frames(1);
  const size_t before = web.Requests().size();
  CmdReport::SendReport("after");
  // Waits for both requests, since only the second one carries the form.
  ASSERT_TRUE(PumpUntil([&] { return web.Requests().size() >= before + 2; }));
  EXPECT_EQ(DecodeForm(web.Requests().back().body).count("usr"), 0u);
}

TEST_F(SupportScreensTest, OnlyWebAddressesReachTheBrowser) {
  UIReport* report = UIMgr::instance().OpenUI<UIReport>();
  ASSERT_NE(report, nullptr);
  struct Case {
    std::string url;
    bool handedOn;
  } cases[] = {{"http://127.0.0.1:6670/", true},
               {"https://example.org/x?a=1", true},
               {"file:///etc/passwd", false},
               {"javascript:alert(1)", false},
               {"http://a/$(touch x)", true}};
  // One line is expected for each address, whether it is handed on or not. Handed on means that
  // the line holds the whole address and no "refuse".
  for (const auto& c : cases) {
    opened.clear();
    ConfigSettings::WEB_URL = c.url;
    report->GoToWeb();
    ASSERT_EQ(opened.size(), 1u) << c.url;
    EXPECT_EQ(opened[0].find(c.url) != std::string::npos && opened[0].find("refuse") == std::string::npos, c.handedOn)
        << opened[0];
  }

  // The donate button opens the payment link, then the view closes.
  ConfigSettings::PAY = "http://127.0.0.1:6670/pay";
  report->Saiqian();
  Frames(1);
  ASSERT_EQ(UIMgr::instance().uiTopList.size(), 1u);
  auto* view = dynamic_cast<UISaiqian*>(UIMgr::instance().uiTopList[0]);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->depth(), UISaiqian::kDepth);
  // The count is drawn at random, so only its range can be checked, both ends included.
  EXPECT_GE(view->count, 3);
  EXPECT_LE(view->count, 5);
  opened.clear();
  view->Saiqian();
  Frames(1);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_NE(opened[0].find("/pay"), std::string::npos);
  EXPECT_TRUE(UIMgr::instance().uiTopList.empty()) << "closed after opening the link";
}

TEST_F(SupportScreensTest, TheDeclineButtonDodgesAsOftenAsItCanAndOnlyThenCloses) {
  struct Case {
    int positions, count, jumps;
  } cases[] = {{3, 5, 3}, {2, 5, 2}, {3, 3, 3}, {3, 0, 0}, {0, 4, 0}};
  for (const auto& c : cases) {
    Input::QueuePointer({1, 1});  // the pointer over the button dodges it too: away with it
    Frames(1);
    UISaiqian* view = UIMgr::instance().OpenUI<UISaiqian>();
    ASSERT_NE(view, nullptr);
    Frames(1);  // its first frame draws the count; the test sets its own
    ASSERT_GE(view->posList.size(), 3u);
    // A copy of the full list, taken before it is cut down, to check where the button lands.
    const std::vector<Vector3> all = view->posList;
    view->posList.resize(c.positions);
    view->count = c.count;
    Object* no = view->object()->FindDeep("btnNo");
    int jumps = 0;
    // A finger on the button, lifted and put down again where it now stands.
    for (int round = 0; round < 6; ++round) {
      const Vector3 before = no->localPosition;
      const Vector2 at = Centre(no);
      Input::QueueTouch(0, TouchPhase::Began, at);
      Frames(1);
      if (no->localPosition.x != before.x || no->localPosition.y != before.y) {
        ++jumps;
        bool known = false;
        // Compared exactly, because the button has to stand on a listed position and not merely
        // near one.
        for (const Vector3& p : all) known |= p.x == no->localPosition.x && p.y == no->localPosition.y;
        EXPECT_TRUE(known);
      }
      // Asked before the finger lifts, since lifting it may close the view and the pointer must
      // not be used after that.
      const bool dodgesLeft = view->DodgesLeft();
      Input::QueueTouch(0, TouchPhase::Ended, at);
      Frames(1);
      if (UIMgr::instance().uiTopList.empty()) {
        EXPECT_FALSE(dodgesLeft) << "a touch while dodges remain never closes it";
        break;
      }
    }
    EXPECT_EQ(jumps, c.jumps) << c.positions << " positions, count " << c.count;
    EXPECT_TRUE(UIMgr::instance().uiTopList.empty()) << "once the dodges are used up a press closes it";
    Frames(1);
  }

  // The click handler itself refuses while a dodge is left, whatever ran first.
  UISaiqian* view = UIMgr::instance().OpenUI<UISaiqian>();
  Frames(1);
  // One dodge left: the first Decline is refused, Dodge uses it up, and the second Decline closes.
  view->count = 1;
  view->Decline();
  Frames(1);
  EXPECT_FALSE(UIMgr::instance().uiTopList.empty());
  view->Dodge();
  view->Decline();
  Frames(1);
  EXPECT_TRUE(UIMgr::instance().uiTopList.empty());
}

TEST_F(SupportScreensTest, TheRulesPanelHidesAndTheReportDialogLeavesWithoutSending) {
  UIMain* menu = UIMgr::instance().OpenUI<UIMain>();
  ASSERT_NE(menu, nullptr);
  Object* rule = menu->object()->FindDeep("Rule");
  ASSERT_NE(rule, nullptr);
  ASSERT_EQ(Script("click btnHelp\nwait 0.1\n"), 0) << scriptErr;
  ASSERT_TRUE(rule->activeSelf());
  ASSERT_EQ(Script("click btnRuleClose\nwait 0.1\n"), 0) << scriptErr;
  EXPECT_FALSE(rule->activeSelf());

  // Counted in the server, so even the lookup that comes before a report would show.
  int requests = 0;
  HttpTestServer web([&](const HttpTestServer::Request&) {
    ++requests;
    return HttpTestServer::Answer{};
  });
  ConfigSettings::REPORT_URL = web.Url("/report");
  UIReport* report = UIMgr::instance().OpenUI<UIReport>();
  ASSERT_NE(report, nullptr);
  ASSERT_EQ(Script("click btnReport\nwait 0.1\n"), 0) << scriptErr;
  UIInput* dialog = UIMgr::instance().OpenUI<UIInput>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->tile->text, "反馈");
  // The wait gives a request started by closing the time to arrive before the count is read.
  ASSERT_EQ(Script("click btnClose\nwait 0.3\n"), 0) << scriptErr;
  EXPECT_TRUE(UIMgr::instance().uiTopList.empty());
  EXPECT_EQ(requests, 0) << "closing sends nothing";
}

}  // namespace
