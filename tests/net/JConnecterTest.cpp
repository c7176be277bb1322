// The lobby connector on real TCP over loopback: the heartbeat and the receive time-out on a
// hand-set clock, every failure reported once with no thread left behind, and the delivery
// of received packets on the main thread.
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "bus/JMsg.h"
#include "net/JConnecter.h"
#include "net/wire/proto/HeartDataType.pb.h"
#include "net/wire/proto/chatDataType.pb.h"
#include "tests/net/NetFixture.h"
#include "tests/support/MainQueue.h"
#include "tests/support/TestLobbyServer.h"

namespace {

using Bytes = std::vector<uint8_t>;
// Four length bytes, low byte first, then the two bytes they count.
const Bytes kHeartbeat{0x02, 0x00, 0x00, 0x00, 0x08, 0x32};

// Converted to unsigned before shifting, low byte first: 1048577 (0x100001) becomes 01 00 10 00.
Bytes Le32(int32_t v) {
  auto u = static_cast<uint32_t>(v);
  return {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
          static_cast<uint8_t>(u >> 24)};
}

int CountId(const std::vector<jproto::PktData>& packets, PKT_TYPE type) {
  int n = 0;
  for (const auto& p : packets) n += p.id() == static_cast<int32_t>(type);
  return n;
}

// Work the connector posts for the main thread waits in queue until a test drains it, while its
// own threads read the clock that the tests set through now. A test therefore moves the clock,
// waits for a number of steps or an effect, and then checks.
class JConnecterTest : public NetFixture {
 protected:
  std::unique_ptr<JConnecter> Connect(int port) {
    auto c = std::make_unique<JConnecter>("127.0.0.1", port, FakeClock());
    // The poster and both callbacks are set before Conn, since a refused connect reports through
    // them straight away.
    c->SetMainQueue(queue.Poster());
    c->SetConnCallback([this](bool ok) { results.push_back(ok); });
    c->SetErrorCallback([this] { ++errors; });
    c->Conn();
    // Stops at the first outcome, so results must be empty on entry or it would return before the
    // new connect has finished.
    queue.DrainUntil([&] { return !results.empty(); });
    return c;
  }

  // Leaves one heartbeat in the server's packet list, which the later counts include. The checks
  // are EXPECT because gtest's ASSERT cannot be used in a function that returns a value.
  std::unique_ptr<JConnecter> ConnectAndSettle(TestLobbyServer& server) {
    auto c = Connect(server.Port());
    EXPECT_EQ(results, std::vector<bool>{true});
    EXPECT_TRUE(server.WaitForConnections(1));
    // The first send step writes the heartbeat; after it the clock is quiet.
    EXPECT_TRUE(server.WaitForPackets(0, 1));
    return c;
  }

  // Sleeps between checks without draining queue, so it suits conditions that another thread makes
  // true.
  static bool WaitFor(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + kLimit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  MainQueue queue;
  std::vector<bool> results;
  // Atomic because the error callback runs on a connector thread, not through queue; results is
  // filled from the drained queue on the test's thread.
  std::atomic<int> errors{0};
};

TEST_F(JConnecterTest, FirstStepAfterConnectWritesExactlyOneHeartbeat) {
  TestLobbyServer server;
  auto c = ConnectAndSettle(server);
  // Two more steps give a wrongly repeated heartbeat the chance to appear; the comparison covers
  // the whole received stream.
  ASSERT_TRUE(WaitSteps(*c, 2));
  EXPECT_EQ(server.Received(0), kHeartbeat);
  EXPECT_TRUE(c->IsConnected());
  EXPECT_TRUE(Logged("Send pkg:HeratRequest"));
}

TEST_F(JConnecterTest, HeartbeatAfterSixtyOneSilentSecondsAndNoneWhileTrafficFlows) {
  TestLobbyServer server;
  auto c = ConnectAndSettle(server);
  uint32_t t0 = now;

  now = t0 + 60;
  // Nothing is expected to arrive, so the test waits for completed steps instead of a packet.
  ASSERT_TRUE(WaitSteps(*c, 2));
  EXPECT_EQ(server.Packets(0).size(), 1u) << "60 s of silence are not yet more than 60";

  now = t0 + 61;
  ASSERT_TRUE(server.WaitForPackets(0, 2));
  EXPECT_EQ(CountId(server.Packets(0), PKT_TYPE::HeratRequest), 2);

  // A request every 50 s keeps the heartbeat away.
  jproto::ChatRequest chat;
  chat.set_msg("hi");
  for (int i = 1; i <= 4; ++i) {
    // The sends fall at t0 + 111, 161, 211 and 261. Each gap is 50 s, so even a step that runs
    // between the clock change and SendMsg finds no heartbeat due.
    now = t0 + 61 + 50 * i;
    c->SendMsg(PKT_TYPE::ChatRequest, chat);
    // Two heartbeats plus i chat requests.
    ASSERT_TRUE(server.WaitForPackets(0, 2 + i));
    ASSERT_TRUE(WaitSteps(*c, 1));
  }
  auto packets = server.Packets(0);
  EXPECT_EQ(CountId(packets, PKT_TYPE::HeratRequest), 2);
  EXPECT_EQ(CountId(packets, PKT_TYPE::ChatRequest), 4);
}

TEST_F(JConnecterTest, ReceiveTimeOutOnlyWhenLoggedIn) {
  TestLobbyServer server;
  auto c = ConnectAndSettle(server);
  uint32_t t0 = now;

  // Before login ten minutes of silence are kept.
  now = t0 + 600;
  ASSERT_TRUE(WaitSteps(*c, 2));
  EXPECT_TRUE(c->IsConnected());

  // A packet refreshes the receive time.
  JConnecter::SetLoggedIn(true);
  server.SendPacket(0, static_cast<int32_t>(PKT_TYPE::HeratNotify), "");
  // The clock may move on only after the packet has been read; otherwise it would be stamped with
  // the later time and the 120 s would start from there.
  ASSERT_TRUE(WaitFor([&] { return c->LastRecvPktTime() == t0 + 600; }));
  now = t0 + 600 + 120;
  ASSERT_TRUE(WaitSteps(*c, 2));
  EXPECT_TRUE(c->IsConnected()) << "120 s are not yet more than 120";
  EXPECT_EQ(errors, 0);

  // One second past the limit, counted from the packet at t0 + 600 and not from the connect.
  now = t0 + 600 + 121;
  ASSERT_TRUE(WaitFor([&] { return errors.load() == 1; }));
  EXPECT_EQ(c->reason(), JConnecter::Reason::HeartTimeOut);
  EXPECT_FALSE(c->IsConnected());
  EXPECT_TRUE(server.WaitForClientClose(0));
}

TEST_F(JConnecterTest, ClockSetBackStartsCountingAnew) {
  TestLobbyServer server;
  auto c = ConnectAndSettle(server);
  // Logged in, so that the receive time-out is in force as well as the heartbeat.
  JConnecter::SetLoggedIn(true);
  uint32_t t0 = now;

  // Set back by an hour: no burst of heartbeats and no time-out.
  now = t0 - 3600;
  // Both times now lie in the future. A plain unsigned difference would wrap to about 4.29 billion
  // seconds and set off both rules at once.
  ASSERT_TRUE(WaitSteps(*c, 3));
  EXPECT_TRUE(c->IsConnected());
  EXPECT_EQ(server.Packets(0).size(), 1u);

  // From the new reading the rules hold as before.
  now = t0 - 3600 + 61;
  ASSERT_TRUE(server.WaitForPackets(0, 2));
  ASSERT_TRUE(WaitSteps(*c, 2));
  EXPECT_EQ(server.Packets(0).size(), 2u);
  EXPECT_EQ(errors, 0);
}

// Each row breaks a settled connection in its own way, then all share the same checks: closed, an
// expected reason, one error report and no thread left over.
TEST_F(JConnecterTest, EveryFailureIsReportedOnceAndLeavesNoThread) {
  struct Case {
    const char* name;
    std::function<void(TestLobbyServer&, JConnecter&)> fault;
    std::vector<JConnecter::Reason> reasons;  // any of these
    const char* logged;
  } cases[] = {
      {"the server closes",
       [](TestLobbyServer& s, JConnecter&) { s.Close(0); },
       {JConnecter::Reason::ServerClosed},
       "socket recv err:socket close"},
      {"an envelope that does not decode",
       [](TestLobbyServer& s, JConnecter&) {
         // The length of 3 is correct, so framing passes and it is the decoding of the body that
         // fails.
         s.Write(0, {3, 0, 0, 0, 0xff, 0xff, 0xff});
       },
       {JConnecter::Reason::Framing},
       "socket recv err:"},
      {"a length over 1 MiB",
       [](TestLobbyServer& s, JConnecter&) { s.Write(0, Le32(JConnecter::kFrameRules.cap + 1)); },
       {JConnecter::Reason::Framing},
       "recv len err:1048577"},
      {"Destroy of a healthy connection",
       [](TestLobbyServer&, JConnecter& c) { c.Destroy(); },
       {JConnecter::Reason::Destroyed},
       nullptr},
      {"a reset while both threads are busy",
       [](TestLobbyServer& s, JConnecter& c) {
         // Requests are queued on both sides of the reset and a packet is on its way in, so either
         // thread may notice the fault first. That is why the row accepts three reasons.
         jproto::ChatRequest chat;
         chat.set_msg(std::string(4000, 'x'));
         for (int i = 0; i < 50; ++i) c.SendMsg(PKT_TYPE::ChatRequest, chat);
         s.Write(0, TestLobbyServer::Frame(static_cast<int32_t>(PKT_TYPE::HeratNotify), ""));
         s.Reset(0);
         for (int i = 0; i < 50; ++i) c.SendMsg(PKT_TYPE::ChatRequest, chat);
       },
       {JConnecter::Reason::ServerClosed, JConnecter::Reason::ReadError, JConnecter::Reason::WriteError},
       nullptr},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // Left over from the previous row, an outcome would end Connect's wait at once and an error
    // would satisfy the wait below.
    results.clear();
    errors = 0;
    TestLobbyServer server;
    auto c = ConnectAndSettle(server);
    k.fault(server, *c);
    ASSERT_TRUE(WaitFor([&] { return errors.load() >= 1; }));
    EXPECT_FALSE(c->IsConnected());
    EXPECT_EQ(c->state(), JConnecter::State::Closed);
    bool known = false;
    for (auto r : k.reasons) known = known || c->reason() == r;
    EXPECT_TRUE(known) << "reason " << static_cast<int>(c->reason());
    if (k.logged) EXPECT_TRUE(Logged(k.logged)) << k.logged;
    c.reset();  // joins both threads
    // Counted again after destruction, because tearing down a connector that has already failed
    // must not report a second time.
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(ExtraThreads(), 0);
  }
}

TEST_F(JConnecterTest, RefusedConnectReportsTheFailureThenTheOutcome) {
  auto c = Connect(TestLobbyServer::ClosedPort());
  EXPECT_EQ(results, std::vector<bool>{false});
  // Connect returns once the outcome has been drained, and by then the error has already been
  // counted.
  EXPECT_EQ(errors, 1) << "the failure is reported before the outcome is queued";
  EXPECT_EQ(c->reason(), JConnecter::Reason::ConnectFailed);
  EXPECT_TRUE(Logged("connsvr fail:"));
  c.reset();
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(ExtraThreads(), 0);
}

TEST_F(JConnecterTest, DestroyReleasesASendThreadBlockedOnASilentServer) {
  TestLobbyServer server;
  auto c = ConnectAndSettle(server);
  server.SetSilent(true);
  // Far more than the socket buffers hold: the send thread blocks in its write.
  jproto::ChatRequest chat;
  chat.set_msg(std::string(1 << 20, 'y'));
  // 48 messages of 1 MiB each, to a server that has stopped reading.
  for (int i = 0; i < 48; ++i) c->SendMsg(PKT_TYPE::ChatRequest, chat);
  // Time for the send thread to fill the buffers and get stuck before the connector is destroyed.
  std::this_thread::sleep_for(std::chrono::milliseconds(800));

  auto started = std::chrono::steady_clock::now();
  c.reset();
  // Destroy gives a write in progress a second, then the shutdown frees the thread.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  // Destroying a connection that had not failed counts as its one report.
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(ExtraThreads(), 0);
}

TEST_F(JConnecterTest, ConnOnAConnectedConnectorDoesNothing) {
  TestLobbyServer server;
  auto c = ConnectAndSettle(server);
  c->Conn();
  // There is no event to wait for, so a pause gives a second connection or a second queued outcome
  // time to show.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(queue.Pending(), 0u);
  EXPECT_EQ(server.Connections(), 1);
  EXPECT_TRUE(c->IsConnected());
}

TEST_F(JConnecterTest, UpdateDeliversQueuedPacketsInOrderAndLosesOnlyAFailingOne) {
  TestLobbyServer server;
  auto c = ConnectAndSettle(server);

  std::vector<std::string> seen;
  // Its address identifies this test's listeners, both when they are added and when they are
  // removed.
  int token = 0;
  auto record = [&](const char* what) {
    return [&seen, what](const JMsg::Bytes& b) {
      seen.push_back(std::string(what) + ":" + std::string(b.begin(), b.end()));
    };
  };
  // Fires ahead of each packet's own listener, so "recv" entries in seen show where every delivery
  // began.
  JMsg::instance().ListenMsg(PKT_EVENT::RECV_PKT, MsgToken(&token), [&] { seen.push_back("recv"); });
  JMsg::instance().ListenPktMsg(PKT_TYPE::ChatNotify, MsgToken(&token), record("chat"));
  JMsg::instance().ListenPktMsg(PKT_TYPE::UserDataNotify, MsgToken(&token), [&](const JMsg::Bytes& b) {
    seen.push_back("user:" + std::string(b.begin(), b.end()));
    // Throws after recording, so seen proves that the packet did reach its listener.
    if (b == JMsg::Bytes{'!'}) throw std::runtime_error("bad user data");
  });

  // Three packets in one write reach the queue one step apart, and one Update delivers all.
  Bytes burst;
  for (const char* body : {"a", "b", "c"}) {
    Bytes f = TestLobbyServer::Frame(static_cast<int32_t>(PKT_TYPE::ChatNotify), body);
    burst.insert(burst.end(), f.begin(), f.end());
  }
  server.Write(0, burst);
  // Three packets at one per step, plus a step to spare, so all are queued before the single
  // Update.
  ASSERT_TRUE(WaitSteps(*c, 4));
  c->Update();
  EXPECT_EQ(seen, (std::vector<std::string>{"recv", "chat:a", "recv", "chat:b", "recv", "chat:c"}));
  EXPECT_TRUE(Logged("recv:ChatNotify,1"));

  // A listener that throws loses its packet; the next one waits for the next frame.
  seen.clear();
  Bytes two = TestLobbyServer::Frame(static_cast<int32_t>(PKT_TYPE::UserDataNotify), "!");
  Bytes after = TestLobbyServer::Frame(static_cast<int32_t>(PKT_TYPE::ChatNotify), "d");
  two.insert(two.end(), after.begin(), after.end());
  server.Write(0, two);
  ASSERT_TRUE(WaitSteps(*c, 3));
  // The exception ends this Update but does not leave it. The failed packet is already off the
  // queue, so the next call starts with "d" and does not repeat "!".
  c->Update();
  EXPECT_EQ(seen, (std::vector<std::string>{"recv", "user:!"}));
  EXPECT_TRUE(Logged("deliver fail:bad user data"));
  c->Update();
  EXPECT_EQ(seen, (std::vector<std::string>{"recv", "user:!", "recv", "chat:d"}));
  EXPECT_TRUE(c->IsConnected());

  // JMsg outlives the test and the listeners refer to the local seen, so they must be gone before
  // it is.
  JMsg::instance().RemoveMsg(PKT_EVENT::RECV_PKT, MsgToken(&token));
  JMsg::instance().RemovePktMsg(PKT_TYPE::ChatNotify, MsgToken(&token));
  JMsg::instance().RemovePktMsg(PKT_TYPE::UserDataNotify, MsgToken(&token));
}

}  // namespace
