// The TCP transport against a relay server inside the test, and the thread registry.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "base/Log.h"
#include "base/NetContext.h"
#include "base/ThreadMgr.h"
#include "relay/RelaySocket.h"
#include "tests/relay/BusCounter.h"
#include "tests/relay/MainThreadPump.h"
#include "tests/relay/TestRelayServer.h"

namespace {

using Bytes = std::vector<uint8_t>;

const Bytes kJoinBlock = {3, 0, 0, 0, 0x08, 0x2A, 0x10};  // shape only: the transport sends it unchanged

// Holds the network context thread, so that a connect cannot complete until released.
class ContextLatch {
 public:
  ContextLatch() {
    auto wait = gate.get_future().share();
    NetContext::instance().Post([wait] { wait.wait(); });
  }
  ~ContextLatch() { Release(); }
  void Release() {
    if (!released) gate.set_value();
    released = true;
  }

 private:
  std::promise<void> gate;
  bool released = false;
};

// Waits for a log line that contains `text`.
class LogWatch {
 public:
  explicit LogWatch(std::string text) : text(std::move(text)) {
    handle = Log::AddListener([this](const std::string& line) {
      if (line.find(this->text) == std::string::npos) return;
      std::lock_guard<std::mutex> guard(lock);
      ++seen;
    });
  }
  ~LogWatch() { Log::RemoveListener(handle); }
  int Seen() {
    std::lock_guard<std::mutex> guard(lock);
    return seen;
  }

 private:
  std::string text;
  std::mutex lock;
  int seen = 0;
  int handle;
};

class RelaySocketTest : public ::testing::Test {
 protected:
  std::unique_ptr<RelaySocket> Connect(const Bytes& join = kJoinBlock) {
    auto s = std::make_unique<RelaySocket>("127.0.0.1", server.Port(), join, pump.Queue());
    EXPECT_TRUE(server.Accept());
    EXPECT_EQ(server.ReadExactly(join.size()), join);
    EXPECT_TRUE(pump.Until([&] { return s->IsConnected(); }));
    return s;
  }

  TestRelayServer server;
  MainThreadPump pump;
};

TEST_F(RelaySocketTest, JoinBlockComesFirstEvenWhenActionsWereQueuedWhileConnecting) {
  ContextLatch latch;  // the connect cannot conclude until the actions are queued
  RelaySocket s("127.0.0.1", server.Port(), kJoinBlock, pump.Queue());
  s.SendData({0x05});
  s.SendData({});  // queues nothing
  s.SendData({0x06, 0x07});
  EXPECT_FALSE(s.IsConnected());
  latch.Release();

  ASSERT_TRUE(server.Accept());
  Bytes expected = kJoinBlock;
  expected.insert(expected.end(), {0x05, 0x06, 0x07});
  EXPECT_EQ(server.ReadExactly(expected.size()), expected);
}

TEST_F(RelaySocketTest, SendsWithinOneMillisecondLeaveTogetherInCallOrder) {
  auto s = Connect();
  // The send thread passes every millisecond; calls made back to back fall into one pass
  // practically always. Order must hold every time; togetherness at least once in a few tries.
  bool together = false;
  for (uint8_t round = 0; round < 5 && !together; ++round) {
    const uint8_t base = static_cast<uint8_t>(round * 3);
    s->SendData({base});
    s->SendData({static_cast<uint8_t>(base + 1)});
    s->SendData({static_cast<uint8_t>(base + 2)});
    Bytes first = server.ReadSome();
    together = first.size() == 3;
    Bytes all = first;
    if (all.size() < 3) {
      Bytes rest = server.ReadExactly(3 - all.size());
      all.insert(all.end(), rest.begin(), rest.end());
    }
    EXPECT_EQ(all, (Bytes{base, static_cast<uint8_t>(base + 1), static_cast<uint8_t>(base + 2)}));
  }
  EXPECT_TRUE(together);
}

// Wake-ups of every thread of this process so far (the kernel counts them per thread).
long VoluntarySwitches() {
  long total = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream status(task.path() / "status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) total += std::stol(line.substr(24));
  }
  return total;
}

TEST_F(RelaySocketTest, IdleThreadsSleepUntilASendOrAnArrivalAndEndOnStopAtOnce) {
  auto s = Connect();
  // Idle: neither thread passes on a timer (one that did would wake 200 times in this time).
  pump.For(std::chrono::milliseconds(20));
  const long before = VoluntarySwitches();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_LT(VoluntarySwitches() - before, 40);

  // A send wakes the send thread, bytes that arrive wake the receiving side.
  s->SendData({0x11});
  EXPECT_EQ(server.ReadExactly(1), Bytes{0x11});
  server.Write({0x21, 0x22});
  Bytes got;
  EXPECT_TRUE(pump.Until([&] {
    Bytes more = s->RecvData();
    got.insert(got.end(), more.begin(), more.end());
    return got.size() >= 2;
  }));
  EXPECT_EQ(got, (Bytes{0x21, 0x22}));

  const auto t0 = std::chrono::steady_clock::now();
  s->Destroy();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(50))
      << "both threads end on the stop signal";
}

TEST_F(RelaySocketTest, ArrivalsAreSignalledToTheOwner) {
  std::atomic<int> signals{0};
  auto s = std::make_unique<RelaySocket>("127.0.0.1", server.Port(), kJoinBlock, pump.Queue(), [&] { ++signals; });
  ASSERT_TRUE(server.Accept());
  ASSERT_EQ(server.ReadExactly(kJoinBlock.size()), kJoinBlock);
  ASSERT_TRUE(pump.Until([&] { return s->IsConnected(); }));
  EXPECT_EQ(signals.load(), 0);
  server.Write({0x01});
  EXPECT_TRUE(pump.Until([&] { return signals.load() >= 1; }));
  EXPECT_EQ(s->RecvData(), Bytes{0x01});
}

TEST_F(RelaySocketTest, ReceivedBytesAreTakenOnceInArrivalOrder) {
  auto s = Connect();
  EXPECT_TRUE(s->RecvData().empty());
  server.Write({1, 2, 3});
  server.Write({4});
  Bytes got;
  ASSERT_TRUE(pump.Until([&] {
    Bytes more = s->RecvData();
    got.insert(got.end(), more.begin(), more.end());
    return got.size() >= 4;
  }));
  EXPECT_EQ(got, (Bytes{1, 2, 3, 4}));
  EXPECT_TRUE(s->RecvData().empty());
}

TEST_F(RelaySocketTest, CloseByTheRelayPostsExactlyOneError) {
  BusCounter errors(SOCKET_EVENT::RELAY_SOCKET_ERR);
  auto s = Connect();
  server.CloseClient();
  ASSERT_TRUE(pump.Until([&] { return !s->IsConnected(); }));
  // Writing into the closed connection fails too; it must not add a second report.
  s->SendData({1});
  s->SendData({2});
  pump.For(std::chrono::milliseconds(50));
  EXPECT_EQ(errors.count, 1);
  EXPECT_FALSE(s->IsConnected());
  s->Destroy();
  pump.For(std::chrono::milliseconds(5));
  EXPECT_EQ(errors.count, 1);
}

// Bytes and a close that arrive together: the close is reported only once the bytes have
// been taken, so whoever takes them hands them on before it hears of the close.
TEST_F(RelaySocketTest, ACloseIsReportedAfterTheBytesThatCameBeforeItAreTaken) {
  BusCounter errors(SOCKET_EVENT::RELAY_SOCKET_ERR);
  auto s = Connect();
  server.Write({1, 2, 3});
  server.CloseClient();
  ASSERT_TRUE(pump.Until([&] { return !s->IsConnected(); }));
  pump.For(std::chrono::milliseconds(30));
  EXPECT_EQ(errors.count, 0);
  EXPECT_EQ(s->RecvData(), (Bytes{1, 2, 3}));
  pump.For(std::chrono::milliseconds(10));
  EXPECT_EQ(errors.count, 1);
  EXPECT_TRUE(s->RecvData().empty());
  pump.For(std::chrono::milliseconds(10));
  EXPECT_EQ(errors.count, 1);
}

TEST_F(RelaySocketTest, DestroyOfALiveConnectionIsSilentAndEndsBothThreads) {
  BusCounter errors(SOCKET_EVENT::RELAY_SOCKET_ERR);
  const int before = ThreadMgr::instance().GetThreadCount();
  auto s = Connect();
  // The threads start right after the connect is marked done.
  EXPECT_TRUE(pump.Until([&] { return ThreadMgr::instance().GetThreadCount() == before + 2; }));
  s->Destroy();
  EXPECT_EQ(ThreadMgr::instance().GetThreadCount(), before);
  EXPECT_FALSE(s->IsConnected());
  EXPECT_TRUE(server.ReadSome().empty());  // the relay sees the close
  pump.For(std::chrono::milliseconds(5));
  EXPECT_EQ(errors.count, 0);
}

TEST_F(RelaySocketTest, DestroyReleasesASendThreadBlockedOnARelayThatStoppedReading) {
  BusCounter errors(SOCKET_EVENT::RELAY_SOCKET_ERR);
  auto s = Connect();
  // More than the two socket buffers of a loopback connection hold: the send thread's write
  // blocks, since the relay reads nothing.
  s->SendData(Bytes(64u << 20, 0x5a));
  pump.For(std::chrono::milliseconds(50));

  auto destroy = std::async(std::launch::async, [&] { s->Destroy(); });
  const bool returned = destroy.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  if (!returned) server.CloseClient();  // unblock the write, so that a failure cannot hang the suite
  destroy.wait();
  EXPECT_TRUE(returned);
  pump.For(std::chrono::milliseconds(5));
  EXPECT_EQ(errors.count, 0);  // a stop asked for is not a failure
}

TEST_F(RelaySocketTest, AResetDuringABlockedWriteIsOneFailureAndNoSignal) {
  // The reset meets both threads: the blocked write returns short, the next one fails (with
  // SIGPIPE, were it not suppressed), and the reader fails too; the game hears of it once.
  BusCounter errors(SOCKET_EVENT::RELAY_SOCKET_ERR);
  auto s = Connect();
  s->SendData(Bytes(64u << 20, 0x5a));
  pump.For(std::chrono::milliseconds(50));
  server.ResetClient();
  ASSERT_TRUE(pump.Until([&] { return errors.count > 0 && !s->IsConnected(); }));
  s->SendData({1});
  pump.For(std::chrono::milliseconds(50));
  EXPECT_EQ(errors.count, 1);
  s->Destroy();
  EXPECT_EQ(errors.count, 1);
}

TEST_F(RelaySocketTest, RefusedConnectIsSilent) {
  BusCounter errors(SOCKET_EVENT::RELAY_SOCKET_ERR);
  LogWatch failed("RelaySocket connect failed");
  RelaySocket s("127.0.0.1", TestRelayServer::ClosedPort(), kJoinBlock, pump.Queue());
  s.SendData({1});
  ASSERT_TRUE(pump.Until([&] { return failed.Seen() > 0; }));
  pump.For(std::chrono::milliseconds(5));
  EXPECT_EQ(errors.count, 0);
  EXPECT_FALSE(s.IsConnected());
  EXPECT_TRUE(s.RecvData().empty());
}

TEST_F(RelaySocketTest, DestroyWhileConnectingReturnsAtOnceAndTheAttemptNeverConnects) {
  BusCounter errors(SOCKET_EVENT::RELAY_SOCKET_ERR);
  // The network context is busy, as it is for a name lookup that takes its time: Destroy must
  // not wait for it.
  ContextLatch latch;
  auto s = std::make_unique<RelaySocket>("127.0.0.1", server.Port(), kJoinBlock, pump.Queue());
  auto destroy = std::async(std::launch::async, [&] { s->Destroy(); });
  const bool returned = destroy.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  latch.Release();  // lets a Destroy that does wait go on, so that a failure cannot hang the suite
  destroy.wait();
  EXPECT_TRUE(returned);
  s.reset();  // the attempt's handlers still to come must not touch it
  EXPECT_FALSE(server.Accept(100));
  pump.For(std::chrono::milliseconds(20));
  EXPECT_EQ(errors.count, 0);
}

TEST(ThreadMgrTest, CountsOnlyThreadsThatAreRunning) {
  ThreadMgr& mgr = ThreadMgr::instance();
  const int before = mgr.GetThreadCount();
  std::promise<void> gate;
  auto wait = gate.get_future().share();
  ManagedThread& th = mgr.getThread([wait] { wait.wait(); });
  EXPECT_EQ(mgr.GetThreadCount(), before);  // made, not started
  th.Start();
  EXPECT_EQ(mgr.GetThreadCount(), before + 1);
  gate.set_value();
  th.Join();
  EXPECT_EQ(mgr.GetThreadCount(), before);  // ended: still listed, not counted
}

TEST(ThreadMgrTest, AThrowingBodyEndsItsThreadOnly) {
  ManagedThread& th = ThreadMgr::instance().getThread([] { throw std::runtime_error("boom"); });
  th.Start();
  th.Join();
  EXPECT_FALSE(th.IsRunning());
}

}  // namespace
