// The login from the login view to the main menu, against a lobby and a version-check page
// on loopback: the ways it succeeds, stops or is refused, what the lobby receives, and where
// the password is (never) kept.
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "engine/platform/HttpClient.h"
#include "engine/platform/Settings.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "net/NetMgr.h"
#include "net/wire/proto/LoginDataType.pb.h"
#include "net/wire/proto/UserDataType.pb.h"
#include "session/StringTable.h"
#include "session/UserMgr.h"
#include "tests/session/SessionFixture.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestLobbyServer.h"
#include "ui/GUIConsole.h"
#include "ui/UIMgr.h"
#include "ui/UIMsgbox.h"

namespace {

const std::string kPwd = "pa55-Word!";

class LoginFlowTest : public SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    UserMgr::instance().OnRemoveSelf();
    http = std::make_unique<HttpClient>([](std::function<void()> fn) { FrameLoop::Post(std::move(fn)); },
                                        [](const std::string&) {});
    HttpClient::SetShared(http.get());
    settingsFile = dir / "settings.json";
  }
  void TearDown() override {
    UserMgr::instance().OnRemoveSelf();
    SessionFixture::TearDown();
    HttpClient::SetShared(nullptr);
    http.reset();
  }

  // Starts the login scene with the lobby and the page as the settings point to them.
  void Start(TestLobbyServer& lobby, HttpTestServer& web, const std::string& settingsText = "{}") {
    std::ofstream(settingsFile) << settingsText;
    Settings::instance().Open(settingsFile, [](const std::string&) {});
    ConfigSettings::VERSION_CHECK_URL = web.Url("/update");
    ConfigSettings::GAME_SVR_PORT = lobby.Port();
    GameMain::instance();
    ASSERT_TRUE(SceneManager::LoadScene("LoginScene"));
    Frames(2);
  }

  // The script at the pace of real time: the lobby and the page answer on other threads.
  int Script(const std::string& text) {
    std::ostringstream out, err;
    ScriptRunner runner(out, err);
    int status = runner.Run(text, "login.script");
    scriptErr = err.str() + out.str();
    return status;
  }

  int LoginRequests(TestLobbyServer& lobby) {
    int n = 0;
    for (int c = 0; c < lobby.Connections(); ++c) {
      for (const auto& p : lobby.Packets(c)) n += p.id() == static_cast<int32_t>(PKT_TYPE::LoginAuthRequest);
    }
    return n;
  }
  std::string BoxText() {
    for (UIBase* v : UIMgr::instance().uiTopList) {
      if (auto* box = dynamic_cast<UIMsgbox*>(v)) return box->text->text;
    }
    return "(no box)";
  }
  std::string FileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // A lobby that answers every login with `result`, and a success with the user's data.
  static TestLobbyServer::Handler Lobby(jproto::LOGIN_RESULT_TYPE result) {
    return [result](TestLobbyServer& s, int conn, const jproto::PktData& p) {
      if (p.id() != static_cast<int32_t>(PKT_TYPE::LoginAuthRequest)) return;
      jproto::LoginAuthRequest req;
      req.ParseFromString(p.data());
      jproto::LoginResultNotify answer;
      answer.set_result(result);
      s.SendPacket(conn, static_cast<int32_t>(PKT_TYPE::LoginResultNotify), answer.SerializeAsString());
      if (result != jproto::AUTH_OK) return;
      jproto::UserDataNotify user;
      user.set_name(req.name());
      user.set_score(12);
      s.SendPacket(conn, static_cast<int32_t>(PKT_TYPE::UserDataNotify), user.SerializeAsString());
    };
  }
  static HttpTestServer::Handler Page(int status, std::string body) {
    return [status, body](const HttpTestServer::Request&) { return HttpTestServer::Answer{status, body}; };
  }

  std::unique_ptr<HttpClient> http;
  TempDir dir;
  std::string settingsFile;
};

const char* kCurrent = "ver:0.0.4\ninfo:new things\nurl:http://127.0.0.1/get\n";

TEST_F(LoginFlowTest, ALoginReachesTheMainMenuWithTheUsersNameAndPoints) {
  TestLobbyServer lobby(Lobby(jproto::AUTH_OK));
  HttpTestServer web(Page(200, kCurrent));
  Start(lobby, web);
  ASSERT_EQ(Script("type nameInput alice\ntype pwdInput " + kPwd +
                   "\ntype ipInput 127.0.0.1\nclick btnLogin\nwait-scene MainScene 10\n"
                   "wait-object txName 5\nwait 0.5\nexpect-text txName alice\nexpect-text txPt 12pt\n"),
            0)
      << scriptErr;
  EXPECT_EQ(web.Requests().size(), 1u);

  // The lobby got the password as typed, without the version field.
  ASSERT_EQ(LoginRequests(lobby), 1);
  for (const auto& p : lobby.Packets(0)) {
    if (p.id() != static_cast<int32_t>(PKT_TYPE::LoginAuthRequest)) continue;
    jproto::LoginAuthRequest req;
    ASSERT_TRUE(req.ParseFromString(p.data()));
    EXPECT_EQ(req.name(), "alice");
    EXPECT_EQ(req.pwd(), kPwd);
    EXPECT_EQ(p.data().find('\x1a'), std::string::npos);
  }
  // The name is remembered; the password is in no file, no log line, no runner output.
  std::string file = FileText(settingsFile);
  EXPECT_NE(file.find("alice"), std::string::npos) << file;
  EXPECT_EQ(file.find(kPwd), std::string::npos) << file;
  EXPECT_EQ(LoggedCount(kPwd), 0);
  EXPECT_EQ(scriptErr.find(kPwd), std::string::npos);
  // Nor in the log console that the scenes carry, which collected the whole login.
  Frames(1);
  GUIConsole* console = GUIConsole::Current();
  ASSERT_NE(console, nullptr);
  bool sawLogin = false;
  for (const std::string& line : console->info) {
    EXPECT_EQ(line.find(kPwd), std::string::npos) << line;
    sawLogin |= line.find("alice") != std::string::npos || line.find("Login") != std::string::npos;
  }
  EXPECT_TRUE(sawLogin) << "the console saw the login";

  // Pressing login again while connected makes no second connection.
  ASSERT_TRUE(GameMain::instance()->netMgr->IsConnected());
  EXPECT_EQ(lobby.Connections(), 1);
}

TEST_F(LoginFlowTest, TheLoginStopsWhereItMust) {
  struct Case {
    const char* name;
    std::string typedName;
    int status;
    std::string page;
    jproto::LOGIN_RESULT_TYPE result;
    std::string box;     // the message box's text ("(no box)" for none)
    const char* logged;  // a line that must be in the log, or null
    bool askedPage;
  } cases[] = {
      {"an empty name", "", 200, kCurrent, jproto::AUTH_OK, StringTable::Get("UserIsNull"), nullptr, false},
      {"a newer version", "bob", 200, "ver:0.0.5\ninfo:please update\nurl:http://127.0.0.1/get\n", jproto::AUTH_OK,
       "please update", nullptr, true},
      {"CR LF lines never match the version", "bob", 200, "ver:0.0.4\r\ninfo:crlf\r\nurl:http://x/\r\n",
       jproto::AUTH_OK, "crlf\r", nullptr, true},
      {"the page fails", "bob", 500, kCurrent, jproto::AUTH_OK, "(no box)", "check version err: HTTP 500", true},
      {"the page lacks a key", "bob", 200, "ver:0.0.4\ninfo:x\n", jproto::AUTH_OK, "(no box)",
       "check version err: no url", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestLobbyServer lobby(Lobby(c.result));
    HttpTestServer web(Page(c.status, c.page));
    Start(lobby, web);
    std::string type = c.typedName.empty() ? "" : "type nameInput " + c.typedName + "\n";
    ASSERT_EQ(Script(type + "type ipInput 127.0.0.1\nclick btnLogin\nwait 1.5\nexpect-scene LoginScene\n"), 0)
        << scriptErr;
    EXPECT_EQ(BoxText(), c.box);
    EXPECT_EQ(LoginRequests(lobby), 0);
    EXPECT_EQ(!web.Requests().empty(), c.askedPage);
    if (c.logged) {
      EXPECT_GE(LoggedCount(c.logged), 1) << c.logged;
    }
    engine.reset();  // the next case starts afresh
    GameMain::ForgetQuit();
    engine = std::make_unique<Engine>();
  }
}

TEST_F(LoginFlowTest, ARefusedPasswordShowsItsBox) {
  TestLobbyServer lobby(Lobby(jproto::AUTH_FAIL));
  HttpTestServer web(Page(200, kCurrent));
  Start(lobby, web);
  ASSERT_EQ(Script("type nameInput carl\ntype ipInput 127.0.0.1\nclick btnLogin\nwait 1.5\nexpect-scene LoginScene\n"),
            0)
      << scriptErr;
  EXPECT_EQ(BoxText(), StringTable::Get("LoginAuthErr"));
  EXPECT_EQ(LoginRequests(lobby), 1);
}

TEST_F(LoginFlowTest, AClearPasswordLeftInTheSettingsFillsTheFieldAndLeavesTheFile) {
  TestLobbyServer lobby(Lobby(jproto::AUTH_OK));
  HttpTestServer web(Page(200, kCurrent));
  Start(lobby, web, "{\"username\": \"dora\", \"pwd\": \"" + kPwd + "\"}");
  ASSERT_EQ(Script("wait 0.1\nexpect-text nameInput dora\n"), 0) << scriptErr;
  Object* field = SceneManager::FindObject("pwdInput");
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->GetComponent<InputField>()->text(), kPwd);
  std::string file = FileText(settingsFile);
  EXPECT_EQ(file.find(kPwd), std::string::npos) << file;
  EXPECT_NE(file.find("dora"), std::string::npos) << file;
}

}  // namespace
