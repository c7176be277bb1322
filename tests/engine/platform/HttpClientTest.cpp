/*
 * Runs HttpClient against a local test server whose canned answers come from Route. Requests are
 * issued from the test thread, and their callbacks arrive through the fixture's MainQueue, so a
 * test has to drain the queue before it can look at an answer. The server also records the
 * requests it received, which lets tests check what was sent, or that nothing was. Clients are
 * local to each test and so are destroyed before the queue, log and server they work with.
 */
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/platform/HttpClient.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/LogCollector.h"
#include "tests/support/MainQueue.h"
#include "tests/support/UnansweredPort.h"

namespace {

using Answer = HttpTestServer::Answer;
using Request = HttpTestServer::Request;

std::string Lower(std::string text) {
  // The cast matters because tolower is undefined for negative values, which bytes above 127 have
  // where char is signed.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// How a web server reads a form body back into fields.
HttpClient::Fields DecodeForm(const std::string& body) {
  auto decode = [](const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '+') out += ' ';
      else if (text[i] == '%' && i + 2 < text.size())
        out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)), i += 2;
      else out += text[i];
    }
    return out;
  };
  HttpClient::Fields fields;
  size_t start = 0;
  // The bound includes the end of the body, so a trailing & yields one more, empty field instead
  // of being silently accepted.
  while (start <= body.size()) {
    size_t end = body.find('&', start);
    std::string pair = body.substr(start, end == std::string::npos ? std::string::npos : end - start);
    size_t eq = pair.find('=');
    fields.emplace_back(decode(pair.substr(0, eq)),
                        eq == std::string::npos ? std::string() : decode(pair.substr(eq + 1)));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return fields;
}

Answer Route(const Request& request) {
  const std::string& t = request.target;
  // Matched by prefix, so the query forms /update?12.5 and /update?moved get this answer too.
  if (t.rfind("/update", 0) == 0) return {200, "ver:0.0.4\nsvr:127.0.0.1\n", {}, false};
  if (t == "/missing") return {404, "no such page", {}, false};
  if (t == "/broken") return {500, "oops", {}, false};
  if (t == "/to-ftp") return {302, "", {"Location: ftp://127.0.0.1/file"}, false};
  if (t == "/to-update") return {302, "", {"Location: /update?moved"}, false};
  if (t == "/big") return {200, std::string(100, 'x'), {}, false};
  // The one route with the last flag set: its request is received but gets no answer, which the
  // time-out and destruction tests rely on.
  if (t == "/hang") return {200, "", {}, true};
  if (t == "/form") return {200, "thanks", {}, false};
  return {404, "", {}, false};
}

class HttpClientTest : public ::testing::Test {
 protected:
  // Issues one GET and drains until its answer arrives.
  HttpResult GetAndWait(HttpClient& client, const std::string& url) {
    std::optional<HttpResult> answer;
    client.Get(url, [&](const HttpResult& r) { answer = r; });
    EXPECT_TRUE(queue.DrainUntil([&] { return answer.has_value(); })) << url;
    // When nothing arrived, the expectation above has already failed, and a default result lets
    // the caller's checks go on without reading an empty optional.
    return answer.value_or(HttpResult{});
  }

  MainQueue queue;
  LogCollector log;
  HttpTestServer server{Route};
};

TEST_F(HttpClientTest, GetDeliversTheBodyOnTheDrainingThreadAtALaterFrame) {
  HttpClient client(queue.Poster(), log.Sink());
  std::optional<HttpResult> answer;
  std::thread::id ranOn;
  client.Get(server.Url("/update?12.5"), [&](const HttpResult& r) {
    answer = r;
    ranOn = std::this_thread::get_id();
  });
  EXPECT_FALSE(answer.has_value());  // never inside Get
  ASSERT_TRUE(queue.DrainUntil([&] { return answer.has_value(); }));
  EXPECT_TRUE(answer->ok) << answer->error;
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->text, "ver:0.0.4\nsvr:127.0.0.1\n");
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].target, "/update?12.5");
  EXPECT_EQ(server.Requests()[0].method, "GET");
}

TEST_F(HttpClientTest, AnswersOtherThanSuccessAreErrors) {
  struct Case {
    const char* name;
    std::string url;
    bool ok;
    std::string errorHas;  // lower case
  };
  const Case cases[] = {
      {"404", server.Url("/missing"), false, "http 404"},
      {"500", server.Url("/broken"), false, "http 500"},
      {"a redirect within http is followed", server.Url("/to-update"), true, ""},
      {"a redirect to ftp is refused", server.Url("/to-ftp"), false, "protocol"},
      {"a refused connection", "http://127.0.0.1:" + std::to_string(HttpTestServer::RefusingPort()) + "/", false,
       "connect"},
  };
  HttpClient client(queue.Poster(), log.Sink());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpResult r = GetAndWait(client, c.url);
    EXPECT_EQ(r.ok, c.ok) << r.error;
    if (!c.ok) {
      // Compared in lower case, so the check does not depend on how the message capitalises its
      // words.
      EXPECT_NE(Lower(r.error).find(c.errorHas), std::string::npos) << r.error;
      // The 404 and 500 routes do send a body, which must not be passed on as if it were an
      // answer.
      EXPECT_TRUE(r.text.empty());
    }
  }
}

TEST_F(HttpClientTest, UrlsOtherThanHttpAndHttpsAreRefusedWithoutTouchingTheNetwork) {
  HttpClient client(queue.Poster(), log.Sink());
  for (const std::string url : {"ftp://127.0.0.1/x", "file:///etc/passwd", "javascript:alert(1)", "", "http://",
                                "127.0.0.1/update", "http://bad host/"}) {
    SCOPED_TRACE(url);
    std::optional<HttpResult> answer;
    client.Get(url, [&](const HttpResult& r) { answer = r; });
    // A refusal takes the same path as a real answer: it is queued, not delivered inside Get, so
    // callers have one order of events to handle.
    EXPECT_FALSE(answer.has_value());
    ASSERT_TRUE(queue.DrainUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(answer->ok);
    EXPECT_FALSE(answer->error.empty());
  }
  // Has to come before the request below, which does reach the server.
  EXPECT_TRUE(server.Requests().empty());
  // Any case of the scheme is fine.
  EXPECT_TRUE(GetAndWait(client, "HTTP://127.0.0.1:" + std::to_string(server.port()) + "/update").ok);
}

TEST_F(HttpClientTest, ASlowServerHitsTheTimeOutWhileOtherRequestsGoOn) {
  HttpClient::Options options;
  options.totalTimeout = std::chrono::milliseconds(2000);  // ample for the fast one, even on a loaded machine
  HttpClient client(queue.Poster(), log.Sink(), options);
  std::vector<std::string> order;
  std::optional<HttpResult> slow;
  // The hanging request goes first, so a client that handled requests one after another would
  // finish it before the fast one and reverse the order.
  client.Get(server.Url("/hang"), [&](const HttpResult& r) {
    slow = r;
    order.push_back("slow");
  });
  client.Get(server.Url("/update"), [&](const HttpResult&) { order.push_back("fast"); });
  ASSERT_TRUE(queue.DrainUntil([&] { return slow.has_value(); }));
  EXPECT_EQ(order, (std::vector<std::string>{"fast", "slow"}));
  EXPECT_FALSE(slow->ok);
  EXPECT_NE(Lower(slow->error).find("timeout"), std::string::npos) << slow->error;
}

TEST_F(HttpClientTest, FormFieldsArriveIntact) {
  // The values hold characters with a meaning in form encoding. An unescaped + in a+b would come
  // back as a space, and a bare & or = would cut a field in two.
  const HttpClient::Fields fields = {
      {"info", "it froze & then = crashed, 100% sure"},
      {"ver", "0.0.4"},
      {"usr", "玩家 小明"},
      {"a+b", "x+y ~._-"},
      {"empty", ""},
  };
  HttpClient client(queue.Poster(), log.Sink());
  std::optional<HttpResult> answer;
  client.Post(server.Url("/form"), fields, [&](const HttpResult& r) { answer = r; });
  ASSERT_TRUE(queue.DrainUntil([&] { return answer.has_value(); }));
  EXPECT_TRUE(answer->ok) << answer->error;
  EXPECT_EQ(answer->text, "thanks");
  ASSERT_EQ(server.Requests().size(), 1u);
  const Request seen = server.Requests()[0];
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.headers.at("content-type"), "application/x-www-form-urlencoded");
  // Compares names, values and their order after decoding, so the test does not fix which escape
  // form the client picks for a space.
  EXPECT_EQ(DecodeForm(seen.body), fields);
}

TEST_F(HttpClientTest, AnAnswerAboveTheLimitIsAnError) {
  HttpClient::Options options;
  // /big sends 100 bytes, over this cap, while the 24 bytes of /update fit under it.
  options.maxAnswerBytes = 64;
  HttpClient client(queue.Poster(), log.Sink(), options);
  HttpResult r = GetAndWait(client, server.Url("/big"));
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("larger"), std::string::npos) << r.error;
  EXPECT_TRUE(GetAndWait(client, server.Url("/update")).ok);  // the client keeps working
}

TEST_F(HttpClientTest, DestroyingTheClientDropsRequestsInFlight) {
  // Declared outside the block because the callbacks refer to it and the queue is drained after
  // the client is gone.
  int called = 0;
  {
    HttpClient client(queue.Poster(), log.Sink());
    client.Get(server.Url("/hang"), [&](const HttpResult&) { ++called; });
    client.Get(server.Url("/hang"), [&](const HttpResult&) { ++called; });
    // Wait until both have reached the server, so they are really in flight.
    for (int i = 0; i < 2000 && server.Requests().size() < 2; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // The condition is never true, so this drains for the full 100 ms and gives any callback left in
  // the queue the chance to run and be counted.
  queue.DrainUntil([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(called, 0);
}

}  // namespace

TEST_F(HttpClientTest, ARequestsOwnLimitsHoldForItAloneOverTheClients) {
  HttpClient client(queue.Poster(), log.Sink());  // the generous defaults
  HttpClient::Options tight;
  // Shorter than the total limit, so a port that never completes the connection fails at 300 ms
  // with a connect error, before the 600 ms total could end it.
  tight.connectTimeout = std::chrono::milliseconds(300);
  tight.totalTimeout = std::chrono::milliseconds(600);
  tight.maxAnswerBytes = 64;

  // Like GetAndWait, but passes limits along with the request and stops waiting after 8 seconds.
  auto get = [&](const std::string& url, const HttpClient::Options& limits) {
    std::optional<HttpResult> answer;
    client.Get(url, limits, [&](const HttpResult& r) { answer = r; });
    EXPECT_TRUE(queue.DrainUntil([&] { return answer.has_value(); }, std::chrono::seconds(8))) << url;
    return answer.value_or(HttpResult{});
  };

  struct Case {
    const char* name;
    std::string url;
    std::string errorHas;  // lower case
  };
  // Must outlive the loop, since the first case connects to its port.
  UnansweredPort unanswered;
  const Case cases[] = {
      {"no connection within the connect limit", "http://127.0.0.1:" + std::to_string(unanswered.port) + "/",
       "connect"},
      {"no answer within the total limit", server.Url("/hang"), "timeout"},
      {"an answer over the cap", server.Url("/big"), "larger than 64"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto started = std::chrono::steady_clock::now();
    HttpResult r = get(c.url, tight);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(Lower(r.error).find(c.errorHas), std::string::npos) << r.error;
    // Leaves wide room above 600 ms for a loaded machine while still showing that the request
    // ended early.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  }
  // The client's own limits are untouched: the same answer passes without the tight cap.
  EXPECT_TRUE(GetAndWait(client, server.Url("/big")).ok);
}
