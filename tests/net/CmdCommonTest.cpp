// The lobby commands: the address text, the Unix clock, the connect routine with and without
// the address lookup, and the ping probe against echoes that answer, stay silent or refuse.
#include <atomic>
#include <chrono>
#include <ctime>
#include <regex>
#include <thread>

#include <dirent.h>
#include <gtest/gtest.h>

#include "engine/platform/Clock.h"
#include "engine/platform/HttpClient.h"
#include "engine/scene/Object.h"
#include "net/CmdCommon.h"
#include "net/NetMgr.h"
#include "net/PingProbe.h"
#include "tests/net/NetFixture.h"
#include "tests/relay/TestRelayServer.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/TestLobbyServer.h"

namespace {

// Only LF splits lines, so a CR before it stays in the value. The first colon ends the key and the
// rest is the value: "svr:[::1]:7" yields "[::1]:7". A line with nothing before or after its colon
// counts for nothing.
TEST(HandleIpTest, FindsTheServerAddressInTheKeyValueText) {
  struct Case {
    const char* name;
    std::string text;
    // nullopt means that no usable svr line was found, which the comparison keeps apart from an
    // empty address.
    std::optional<std::string> want;
  } cases[] = {
      {"a version line and an svr line", "ver:0.0.4\nsvr:10.1.2.3\n", "10.1.2.3"},
      {"CR LF line ends keep the CR in the value", "ver:0.0.4\r\nsvr:host.example\r\n", "host.example\r"},
      {"the last of two svr lines wins", "svr:first\nsvr:second", "second"},
      {"a value with colons keeps them", "svr:[::1]:7", "[::1]:7"},
      {"malformed lines are skipped, the others count", ":svr\nsvr\nsvr:\nsvr:ok\n", "ok"},
      {"only malformed lines", ":lead\nnocolon\ntrail:\n", std::nullopt},
      {"no svr key", "ver:0.0.4\ninfo:x\n", std::nullopt},
      {"empty text", "", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CmdCommon::HandleIp(c.text), c.want) << c.name;
  }
}

TEST(GetUnixTimeTest, ReadsTheWallClockInWholeSeconds) {
  // 2001-09-09 01:46:40.9 UTC: one billion seconds, the fraction dropped.
  auto at = std::chrono::system_clock::from_time_t(1'000'000'000) + std::chrono::milliseconds(900);
  Clock::SetWallSource([at] { return at; });
  EXPECT_EQ(CmdCommon::GetUnixTime(), 1'000'000'000u);
  // An empty function puts the real clock back. The source is shared by the whole process, so
  // without this later readings would stay in 2001.
  Clock::SetWallSource({});
  EXPECT_GT(CmdCommon::GetUnixTime(), 1'700'000'000u);
}

// CmdCommon::Conn takes just an address, so the shared HTTP client, the NetMgr object and its
// hooks must be in place before a test calls it.
class StartConnTest : public NetFixture {
 protected:
  void SetUp() override {
    NetFixture::SetUp();
    // The client's work for the main thread goes through FrameLoop::Post, so a test has to run
    // frames before an answer takes effect.
    http = std::make_unique<HttpClient>([](std::function<void()> fn) { FrameLoop::Post(std::move(fn)); },
                                        [](const std::string&) {});
    HttpClient::SetShared(http.get());
    net = Object::Create("_GameMain")->AddComponent<NetMgr>();
  }
  void TearDown() override {
    // The shared pointer is cleared before the client dies, so it is not left pointing at a
    // destroyed object.
    HttpClient::SetShared(nullptr);
    http.reset();
    NetFixture::TearDown();
  }

  // Points the lookup at the test web server and the connection at the test lobby's port; the
  // address that Conn settles on comes back through addr.
  void Hook(const std::string& url, int port) {
    NetHooks hooks;
    hooks.versionCheckUrl = [url] { return url; };
    hooks.gameSvrPort = [port] { return port; };
    hooks.setServerAddr = [this](const std::string& a) { addr = a; };
    net->SetHooks(hooks);
  }

  std::unique_ptr<HttpClient> http;
  NetMgr* net = nullptr;
  // No case yields this text, so a hook that was not called differs from one called with an empty
  // address.
  std::string addr = "unset";
};

TEST_F(StartConnTest, AGivenAddressSkipsTheLookup) {
  TestLobbyServer lobby;
  // The answer names another host, so a lookup made by mistake would show in addr as well as in
  // the request list.
  HttpTestServer web([](const HttpTestServer::Request&) { return HttpTestServer::Answer{200, "svr:nowhere\n"}; });
  Hook(web.Url("/update"), lobby.Port());
  CmdCommon::Conn("127.0.0.1");
  ASSERT_TRUE(PumpUntil([&] { return net->IsConnected(); }));
  EXPECT_EQ(addr, "127.0.0.1");
  EXPECT_TRUE(web.Requests().empty());
}

TEST_F(StartConnTest, AnEmptyAddressIsLookedUpWithTheRunningTimeInTheQuery) {
  TestLobbyServer lobby;
  HttpTestServer web([](const HttpTestServer::Request&) {
    return HttpTestServer::Answer{200, "ver:0.0.4\nsvr:127.0.0.1\n"};
  });
  Hook(web.Url("/update"), lobby.Port());
  Frames(30);
  CmdCommon::Conn("");
  ASSERT_TRUE(PumpUntil([&] { return net->IsConnected(); }));
  EXPECT_EQ(addr, "127.0.0.1");
  ASSERT_EQ(web.Requests().size(), 1u);
  // The whole target must match: "/update?0.500" passes, while "/update?0.5" fails for want of
  // three decimals.
  EXPECT_TRUE(std::regex_match(web.Requests()[0].target, std::regex(R"(/update\?[0-9]+\.[0-9]{3})")))
      << web.Requests()[0].target;
}

// The 500 answer and the oversized one both carry a valid svr line, so it is the status or the
// size that must stop them. The large body is 14 + 65536 bytes, 14 over the limit.
TEST_F(StartConnTest, ALookupThatFailsConnectsNowhere) {
  struct Case {
    const char* name;
    HttpTestServer::Answer answer;
    const char* logged;
  } cases[] = {
      {"HTTP error", {500, "svr:127.0.0.1\n"}, "parse ip err 0"},
      {"no svr key", {200, "ver:0.0.4\n"}, "parse ip err 1"},
      {"an answer over 64 KiB", {200, "svr:127.0.0.1\n" + std::string(64 * 1024, 'x')}, "parse ip err 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestLobbyServer lobby;
    HttpTestServer web([&](const HttpTestServer::Request&) { return c.answer; });
    Hook(web.Url("/update"), lobby.Port());
    addr = "unset";
    CmdCommon::Conn("");
    ASSERT_TRUE(PumpUntil([&] { return Logged(c.logged); }));
    // Further frames after the log line give a mistaken connect time to show.
    Frames(10);
    EXPECT_EQ(addr, "unset");
    EXPECT_EQ(lobby.Connections(), 0);
    EXPECT_EQ(net->connector(), nullptr);
    // The first and last rows expect the same text, so an old line would end the next wait too
    // early. Declared last, the guard is released before the servers are torn down.
    std::lock_guard<std::mutex> guard(logLock);
    log.clear();
  }
}

// Open descriptors of this process.
int OpenFds() {
  // The count includes "." and ".." and the descriptor opendir itself holds; these cancel out when
  // two counts are subtracted.
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n;
}

TEST(PingTest, AnEchoIsTimedAndAnEarlyAnswerIsUnmeasured) {
  TestRelayServer echo;
  // Accept and the read block, so the echo runs on its own thread while this one sends the probe.
  std::thread server([&] {
    if (!echo.Accept()) return;
    auto got = echo.ReadExactly(1);
    echo.Write(got);
  });
  // -2 marks "not called yet", as the callback may deliver a time or -1.
  std::atomic<float> result{-2.0f};
  CmdCommon::Ping("127.0.0.1", echo.Port(), [&](float ms) { result = ms; });
  server.join();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (result.load() == -2.0f && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Either a time (the send completed first, as is usual) or -1, never nothing.
  EXPECT_TRUE(result.load() >= 0.0f || result.load() == -1.0f) << result.load();
  EXPECT_LT(result.load(), 5000.0f);
}

TEST(PingTest, ASilentEchoLeavesNoSocketAndARefusedOneCallsNothing) {
  TestLobbyServer silent;
  silent.SetSilent(true);
  std::atomic<int> calls{0};
  // The network context and its resolver make their own descriptors on first use.
  CmdCommon::Ping("127.0.0.1", TestLobbyServer::ClosedPort(), [&](float) { ++calls; });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The baseline already includes the silent server's listening socket and whatever the first
  // probe set up for good.
  int before = OpenFds();
  for (int i = 0; i < 20; ++i) CmdCommon::Ping("127.0.0.1", silent.Port(), [&](float) { ++calls; });
  CmdCommon::Ping("127.0.0.1", TestLobbyServer::ClosedPort(), [&](float) { ++calls; });
  // All twenty must be accepted before the wait starts, or the count below would be compared too
  // early.
  ASSERT_TRUE(silent.WaitForConnections(20));
  // Past the probes' five seconds every client socket is closed; only the server's own
  // accepted ends remain open.
  std::this_thread::sleep_for(std::chrono::milliseconds(PingProbe::kLimitMs + 700));
  // The server lives in this process, so its 20 accepted ends count as open; a leaked client
  // socket would push the difference above that.
  EXPECT_EQ(OpenFds() - before, silent.Connections());
  EXPECT_EQ(calls, 0);
}

}  // namespace
