/*
 * Drives the HTTP server and the ping echo over real loopback sockets, and the request parser and
 * report store by direct calls. In the fixture the test thread is the client while a second thread
 * runs the io_context. A test first changes settings, then calls Start, sends raw bytes with
 * Exchange and takes the answer apart with StatusOf and BodyOf. The clock handed to the server is
 * an atomic that a test moves by hand, so a limit over time can be passed without waiting.
 * Shutdown stops the server on its own thread and joins that thread before anything is destroyed.
 */
#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <asio/executor_work_guard.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/resource.h>

#include "server/http/HttpRequestParser.h"
#include "server/http/HttpServer.h"
#include "server/http/ReportStore.h"
#include "server/ping/PingServer.h"
#include "tests/server/LobbyFixture.h"

namespace {

// Plain socket HTTP: writes the request bytes as given and reads until the server closes.
std::string Exchange(uint16_t port, const std::string& request, int pauseMs = 0) {
  LobbyTestClient c(port);
  c.WriteRaw(request);
  if (pauseMs) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
  std::string out;
  // An answer may arrive in several pieces, so they are joined until a read brings nothing.
  for (;;) {
    auto chunk = c.RawRead(10000);
    if (chunk.empty()) break;
    out += chunk;
  }
  return out;
}

// "HTTP/1.1 " has 9 characters, so the code sits at 9 to 11 and 12 is the shortest usable length.
// An empty answer, from a connection closed without a word, gives -1 and fails the comparison
// instead of throwing in substr.
int StatusOf(const std::string& response) {
  if (response.size() < 12 || response.rfind("HTTP/1.1 ", 0) != 0) return -1;
  return std::stoi(response.substr(9, 3));
}

std::string BodyOf(const std::string& response) {
  auto p = response.find("\r\n\r\n");
  return p == std::string::npos ? "" : response.substr(p + 4);
}

class HttpServerTest : public ::testing::Test {
 protected:
  // Settings and maxReportFile are handed over here, so a test has to set them before this call.
  void Start() {
    // The process id keeps test processes running at the same time out of each other's directory;
    // the removal clears what an earlier process with the same id left.
    dir = std::filesystem::path(::testing::TempDir()) / ("http-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    reports = std::make_unique<ReportStore>((dir / "reports.jsonl").string(), maxReportFile);
    // Port 0 lets the system pick a free port; Listen returns the real one.
    settings.port = 0;
    server = std::make_unique<HttpServer>(
        ctx, "127.0.0.1", settings, *reports,
        [] {
          // The first number is the player count that the front page must show.
          return HttpServer::Status{3, 1, 2};
        },
        [this] { return now.load(); }, [] { return int64_t{1700000000}; });
    // Listening starts before the loop thread does, so a client may connect as soon as Start
    // returns and port is already set.
    port = server->Listen();
    thread = std::thread([this] { ctx.run(); });
  }
  void TearDown() override {
    // Stop is posted so that it runs on the loop thread and not beside the server's handlers. It
    // is queued before the work guard goes, so run() still has it to do.
    asio::post(ctx, [this] { server->Stop(); });
    work.reset();
    if (thread.joinable()) thread.join();
    // Destroyed only after the join, when no handler can be running any more.
    server.reset();
    std::filesystem::remove_all(dir);
  }
  // Content-Length is computed from the body. Whatever is passed as extra must be whole header
  // lines, each with its own \r\n, because the blank line follows directly.
  static std::string Post(const std::string& body, const std::string& extra = "") {
    return "POST /report HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n" + extra + "\r\n" + body;
  }

  HttpSettings settings;
  int64_t maxReportFile = 10 * 1024 * 1024;
  std::filesystem::path dir;
  // Declared before the guard and the server, which refer to it: members are destroyed in reverse
  // order, so the context outlives both. The same holds for reports and server.
  asio::io_context ctx;
  // Keeps run() from returning while no handler is pending.
  asio::executor_work_guard<asio::io_context::executor_type> work{ctx.get_executor()};
  std::unique_ptr<ReportStore> reports;
  std::unique_ptr<HttpServer> server;
  // Atomic because the test thread writes it while the loop thread reads it.
  std::atomic<int64_t> now{0};
  uint16_t port = 0;
  std::thread thread;
};

TEST_F(HttpServerTest, UpdateTextUsesLineFeedsAndTheAddressTheRequestCameTo) {
  settings.svr = "";
  Start();
  std::string r = Exchange(port, "GET /update?12 HTTP/1.1\r\nHost: evil\r\ninjected\r\n\r\n");
  // A header line without a colon is a bad request; a well-formed Host is never used.
  EXPECT_EQ(StatusOf(r), 400);
  // This Host value carries a bare line feed and an svr line of its own. The exact comparison of
  // the body below shows that neither reaches the answer.
  r = Exchange(port, "GET /update?12 HTTP/1.1\r\nHost: evil.example\nsvr:1.2.3.4\r\n\r\n");
  ASSERT_EQ(StatusOf(r), 200) << r;
  std::string body = BodyOf(r);
  EXPECT_EQ(body, "ver:0.0.4\ninfo:发现新版本，请更新。\nurl:http://127.0.0.1:" + std::to_string(port) +
                      "/\nsvr:127.0.0.1\n");
  EXPECT_EQ(body.find('\r'), std::string::npos);
  EXPECT_NE(r.find("Connection: close"), std::string::npos);
  r = Exchange(port, "GET /report HTTP/1.1\r\n\r\n");
  EXPECT_EQ(BodyOf(r), "http://127.0.0.1:" + std::to_string(port) + "/report\n");
  for (const char* page : {"/", "/web", "/pay"}) {
    r = Exchange(port, std::string("GET ") + page + " HTTP/1.1\r\n\r\n");
    EXPECT_EQ(StatusOf(r), 200) << page;
    EXPECT_NE(r.find("charset=utf-8"), std::string::npos);
  }
  EXPECT_NE(BodyOf(Exchange(port, "GET / HTTP/1.1\r\n\r\n")).find("在线玩家：3"), std::string::npos);
}

TEST_F(HttpServerTest, ConfiguredSvrAndUpdateUrl) {
  settings.svr = "game.example";
  settings.updateUrl = "http://example/get";
  settings.clientVersion = "0.0.5";
  Start();
  EXPECT_EQ(BodyOf(Exchange(port, "GET /update HTTP/1.1\r\n\r\n")),
            "ver:0.0.5\ninfo:发现新版本，请更新。\nurl:http://example/get\nsvr:game.example\n");
}

TEST_F(HttpServerTest, ReportsAreStoredAsJsonLines) {
  Start();
  // %26 must decode to an ampersand inside the value and not split the field. The quote and line
  // feed in usr are sent raw, so the record stays on one line only if JSON escapes them.
  std::string r = Exchange(port, Post("info=%E5%8D%A1%E4%BD%8F%E4%BA%86+a%26b&ver=0.0.4&usr=bob\"\n"));
  ASSERT_EQ(StatusOf(r), 200) << r;
  EXPECT_EQ(BodyOf(r), "ok\n");
  // Without a user (before login), and with Expect: 100-continue answered first.
  {
    LobbyTestClient c(port);
    std::string req = Post("info=x&ver=0.0.4", "Expect: 100-continue\r\n");
    // The + 4 keeps the blank line in the head. The body is held back until the interim answer has
    // been read, which proves that the server does not wait for the body first.
    std::string head = req.substr(0, req.find("\r\n\r\n") + 4);
    c.WriteRaw(head);
    EXPECT_EQ(c.RawRead(), "HTTP/1.1 100 Continue\r\n\r\n");
    c.WriteRaw(req.substr(head.size()));
    EXPECT_EQ(StatusOf(c.RawRead()), 200);
  }
  std::ifstream in(dir / "reports.jsonl");
  std::string line;
  std::vector<nlohmann::json> lines;
  while (std::getline(in, line)) lines.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["info"], "卡住了 a&b");
  EXPECT_EQ(lines[0]["usr"], "bob\"\n");
  EXPECT_EQ(lines[0]["remote"], "127.0.0.1");
  EXPECT_EQ(lines[0]["time"], 1700000000);
  EXPECT_FALSE(lines[1].contains("usr"));
  // Masked to the permission bits, the mode must be exactly 0600.
  EXPECT_EQ(std::filesystem::status(dir / "reports.jsonl").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(HttpServerTest, BadRequestsGetTheirStatusAndCloseOnlyThemselves) {
  settings.headTimeoutMs = 200;  // the slow head's deadline, short so the test does not wait long
  LogLines log;
  Start();
  // Each row is one connection. The large body row sends no body at all, so its 413 has to come
  // from Content-Length alone; the short body row sends 6 of 100 promised bytes and ends in a
  // timeout.
  struct Case {
    const char* what;
    std::string request;
    int status;
  } cases[] = {
      {"long head", "GET / HTTP/1.1\r\nX-Pad: " + std::string(9000, 'a') + "\r\n\r\n", 431},
      {"no length", "POST /report HTTP/1.1\r\n\r\ninfo=x", 411},
      {"chunked", "POST /report HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nx\r\n0\r\n\r\n", 411},
      {"large body", "POST /report HTTP/1.1\r\nContent-Length: 16385\r\n\r\n", 413},
      {"bad request line", "GARBAGE\r\n\r\n", 400},
      {"bad target", "GET nothing HTTP/1.1\r\n\r\n", 400},
      {"bad length", "POST /report HTTP/1.1\r\nContent-Length: -5\r\n\r\n", 400},
      {"other version", "GET / HTTP/2.0\r\n\r\n", 505},
      {"slow head", "GET / HTTP/1.1\r\n", 408},
      {"short body", "POST /report HTTP/1.1\r\nContent-Length: 100\r\n\r\ninfo=x", 408},
      {"unknown page", "GET /admin HTTP/1.1\r\n\r\n", 404},
      {"wrong method", "DELETE /update HTTP/1.1\r\n\r\n", 405},
      {"get-only page posted", "POST /update HTTP/1.1\r\nContent-Length: 0\r\n\r\n", 405},
  };
  for (const auto& k : cases) EXPECT_EQ(StatusOf(Exchange(port, k.request)), k.status) << k.what;
  EXPECT_EQ(StatusOf(Exchange(port, "GET /update HTTP/1.1\r\n\r\n")), 200);
  // A refused post must not even create the report file.
  EXPECT_FALSE(std::filesystem::exists(dir / "reports.jsonl"));
  // One line per answer, the last good one included.
  EXPECT_EQ(log.Count("from 127.0.0.1: "), static_cast<int>(std::size(cases)) + 1);
}

TEST_F(HttpServerTest, ReportLimitsPerAddressAndFileSize) {
  maxReportFile = 1000;
  Start();
  // Ten reports at clock 0 use up the address's allowance, and the eleventh gets 429.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(StatusOf(Exchange(port, Post("info=" + std::to_string(i)))), 200);
  EXPECT_EQ(StatusOf(Exchange(port, Post("info=x"))), 429);
  // A minute later on the test's clock the address may report again, so the next refusal can come
  // only from the file size.
  now = 60000;
  EXPECT_EQ(StatusOf(Exchange(port, Post("info=" + std::string(400, 'y')))), 200);
  EXPECT_EQ(StatusOf(Exchange(port, Post("info=" + std::string(400, 'z')))), 503) << "the file would pass its cap";
  EXPECT_LE(std::filesystem::file_size(dir / "reports.jsonl"), 1000u);
}

// Half-sent heads from two addresses fill the port: a third address still gets /update, the
// oldest half-sent one makes way, and an address at its own cap is refused.
TEST_F(HttpServerTest, HalfSentHeadsMakeWayForTheAddressLookup) {
  // Two addresses with 3 connections each reach their own caps and the total of 6 together. The 60
  // s deadline is far beyond the 5 s waits below, so a connection closing in time was pushed out
  // or refused, not timed out.
  settings.maxConnections = 6;
  settings.maxPerAddress = 3;
  settings.headTimeoutMs = 60000;
  Start();
  std::vector<std::unique_ptr<LobbyTestClient>> slow;
  for (const char* from : {"127.0.0.2", "127.0.0.2", "127.0.0.2", "127.0.0.3", "127.0.0.3", "127.0.0.3"}) {
    slow.push_back(std::make_unique<LobbyTestClient>(port, from));
    slow.back()->WriteRaw("GET /upd");
  }
  LobbyTestClient fourth(port, "127.0.0.2");
  EXPECT_TRUE(fourth.WaitClosed(5000));
  const std::string answer = Exchange(port, "GET /update HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(StatusOf(answer), 200) << answer;
  EXPECT_TRUE(slow[0]->WaitClosed(5000));
  EXPECT_EQ(slow[0]->RawRead(0), "") << "closed without an answer";
}

TEST(HttpRequestParserTest, HeadSplitAnywhereAndForms) {
  const std::string req =
      "POST /report?a=1 HTTP/1.1\r\nHost: h\r\nContent-Length: 7\r\nX-A: 1\r\nx-a: 2\r\n\r\ninfo=hi";
  // Both ends are included: cut 0 feeds nothing first, and cut req.size() feeds nothing second and
  // must still report Done. Body bytes land in Rest whichever piece brought them.
  for (size_t cut = 0; cut <= req.size(); ++cut) {
    HttpRequestParser p(8192);
    p.Feed(req.data(), cut);
    auto st = p.Feed(req.data() + cut, req.size() - cut);
    ASSERT_EQ(st, HttpRequestParser::State::Done) << cut;
    EXPECT_EQ(p.Method(), "POST");
    EXPECT_EQ(p.Path(), "/report");
    EXPECT_EQ(p.Query(), "a=1");
    EXPECT_EQ(p.ContentLength(), 7);
    // Names that differ only in case are one header, its values joined in order.
    EXPECT_EQ(p.Headers().at("x-a"), "1, 2");
    EXPECT_EQ(p.Rest(), "info=hi");
  }
  auto f = HttpRequestParser::ParseForm("info=a+b%21&ver=%zz&usr=&info2&=x&%");
  EXPECT_EQ(f["info"], "a b!");
  // %zz is no hex escape, so it stays as written.
  EXPECT_EQ(f["ver"], "%zz");
  EXPECT_EQ(f["usr"], "");
  EXPECT_EQ(f["info2"], "");
  EXPECT_EQ(f["%"], "");
}

// A ping echo on loopback with `s` (port 0) for the length of `body`.
void WithPing(PingSettings s, const std::function<void(uint16_t port)>& body) {
  Log::SetEcho(false);
  asio::io_context ctx;
  auto work = asio::make_work_guard(ctx);
  s.port = 0;
  PingServer ping(ctx, "127.0.0.1", s, [] { return int64_t{0}; });
  uint16_t port = ping.Listen();
  std::thread t([&] { ctx.run(); });
  body(port);
  asio::post(ctx, [&] { ping.Stop(); });
  work.reset();
  t.join();
  Log::SetEcho(true);
}

TEST(PingServerTest, EchoesUntilTheByteLimitOrTheDeadline) {
  PingSettings s;
  s.maxBytes = 64;
  s.timeoutMs = 300;
  WithPing(s, [](uint16_t port) {
    {
      LobbyTestClient c(port);
      c.WriteRaw(std::string(1, '\0'));
      EXPECT_EQ(c.RawRead(5000), std::string(1, '\0'));
      c.WriteRaw(std::string(100, 'x'));
      std::string got;
      for (std::string chunk; (chunk = c.RawRead(5000)).size();) got += chunk;
      // The first byte counts too: 1 + 63 = 64, and the remaining 37 of the 100 are not echoed.
      EXPECT_EQ(got, std::string(63, 'x')) << "64 bytes in all, then closed";
    }
    LobbyTestClient idle(port);
    EXPECT_TRUE(idle.WaitClosed(5000)) << "closed at its deadline";
  });
}

TEST(PingServerTest, SilentEchoesMakeWayForAMeasurement) {
  PingSettings s;
  // Four silent connections from two addresses fill the total and both caps; the long timeout
  // rules out the deadline as the reason for a close.
  s.maxConnections = 4;
  s.maxPerAddress = 2;
  s.timeoutMs = 60000;
  WithPing(s, [](uint16_t port) {
    std::vector<std::unique_ptr<LobbyTestClient>> silent;
    for (const char* from : {"127.0.0.2", "127.0.0.2", "127.0.0.3", "127.0.0.3"})
      silent.push_back(std::make_unique<LobbyTestClient>(port, from));
    LobbyTestClient third(port, "127.0.0.3");
    EXPECT_TRUE(third.WaitClosed(5000)) << "its address is at its cap";
    LobbyTestClient c(port);
    c.WriteRaw("abc");
    EXPECT_EQ(c.RawRead(5000), "abc");
    EXPECT_TRUE(silent[0]->WaitClosed(5000));
  });
}

}  // namespace

namespace {

// A disk that fills in the middle of a report: the half-written line is cut away again, the
// answer is "full", and the next report after space came back is whole.
TEST(ReportStoreTest, AReportCutShortLeavesNothingBehind) {
  Log::SetEcho(false);
  const auto dir = std::filesystem::path(::testing::TempDir()) / ("reports-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "reports.jsonl").string();
  // A cap of 1 MiB is never reached here, so Full can come only from the failed write.
  ReportStore store(path, 1 << 20);
  ASSERT_EQ(store.Append(1, "127.0.0.1", {{"info", "first"}}), ReportStore::Result::Stored);
  const auto before = std::filesystem::file_size(path);
  // The file may grow by 20 bytes only, as on a nearly full disk.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  // Passing RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process. With the signal
  // ignored, the write fails with an error that the store can handle.
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  // Only the soft limit is lowered; with the hard limit untouched, the old value can be set again
  // without privileges.
  rlimit small = old;
  small.rlim_cur = before + 20;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const auto cut = store.Append(2, "127.0.0.1", {{"info", std::string(200, 'x')}});
  ::setrlimit(RLIMIT_FSIZE, &old);
  // The handler returns only after the limit has been lifted.
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(cut, ReportStore::Result::Full);
  EXPECT_EQ(std::filesystem::file_size(path), before);
  // Had a piece of the cut line stayed, this record would be glued to it and fail to parse below.
  ASSERT_EQ(store.Append(3, "127.0.0.1", {{"info", "third"}}), ReportStore::Result::Stored);
  std::ifstream in(path);
  int lines = 0;
  for (std::string line; std::getline(in, line); ++lines)
    EXPECT_FALSE(nlohmann::json::parse(line, nullptr, false).is_discarded()) << line;
  EXPECT_EQ(lines, 2);
  std::filesystem::remove_all(dir);
  Log::SetEcho(true);
}

}  // namespace
