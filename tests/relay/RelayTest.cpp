// The relay client: slot byte, frame cutting, catch-up runs, Destory during a run, the
// loopback transport, and the whole path over real TCP.
#include <atomic>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "base/Log.h"
#include "bus/BusEvents.h"
#include "bus/JMsg.h"
#include "relay/Relay.h"
#include "tests/relay/BusCounter.h"
#include "tests/relay/MainThreadPump.h"
#include "tests/relay/ScriptedSocket.h"
#include "tests/relay/TestRelayServer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Frame i of a two-player stream; every frame differs, so order and overlap show.
Bytes Frame(int i) { return {static_cast<uint8_t>(i & 0xff), static_cast<uint8_t>(i >> 8)}; }
Bytes Frames(int from, int count) {
  Bytes out;
  for (int i = from; i < from + count; ++i) {
    Bytes f = Frame(i);
    out.insert(out.end(), f.begin(), f.end());
  }
  return out;
}
Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class RelayTest : public ::testing::Test {
 protected:
  RelayHooks Hooks() {
    RelayHooks hooks;
    hooks.pushMainThreadFunc = pump.Queue();
    hooks.addAction = [this](std::function<void()> f) { actions.push_back(std::move(f)); };
    hooks.ignoreSync = [this] { return ignoreSync; };
    hooks.isPlayer2 = [this] { return isPlayer2; };
    return hooks;
  }

  // A relay over a transport whose arrivals the test scripts; frames of `players` bytes.
  void MakeScripted(int players) {
    relay = std::make_unique<Relay>(false, Hooks());
    relay->SetSocketFactory([this](const std::string&, int, const Bytes&) {
      auto s = std::make_unique<ScriptedSocket>();
      scripted = s.get();
      return s;
    });
    Start("unused", 0, players, {});
  }

  void Start(const std::string& host, int port, int players, const Bytes& join) {
    relay->SerIdChangeCallback([this](int id) { slots.push_back(id); });
    relay->Init(
        host, port, 1, players, [this](Bytes f) { frames.push_back(std::move(f)); }, join);
  }

  // One fixed step of the host: poll, and if that started a catch-up run, wait for its end.
  void Poll() {
    relay->Update();
    ASSERT_TRUE(pump.Until([&] { return !relay->IsSync(); }));
    RunActions();
  }

  void RunActions() {
    auto todo = std::move(actions);
    actions.clear();
    for (auto& a : todo) a();
  }

  MainThreadPump pump;
  std::unique_ptr<Relay> relay;
  ScriptedSocket* scripted = nullptr;
  std::vector<std::function<void()>> actions;
  // Written by whichever thread steps: the poll, or a catch-up run. Read only while no run is
  // in progress.
  std::vector<Bytes> frames;
  std::vector<int> slots;
  bool ignoreSync = false;
  bool isPlayer2 = false;
};

struct CatchUpRow {
  const char* name;
  int waiting;
  std::vector<size_t> steppedAfterEachPoll;  // running total
  int runs;
};

TEST_F(RelayTest, CatchUpRunsStepTheBacklogInBudgetedRuns) {
  const CatchUpRow rows[] = {
      {"40 waiting: one frame a poll, no run", 40, {1, 2}, 0},
      {"41 waiting: a run steps 32 and leaves 9", 41, {32, 33}, 1},
      {"200 waiting: 101, then a second run of 90", 200, {101, 191, 192}, 2},
  };
  for (const CatchUpRow& row : rows) {
    SCOPED_TRACE(row.name);
    frames.clear();
    BusCounter begins(GameEvent::SYNC_BEGIN), ends(GameEvent::SYNC_END);
    MakeScripted(2);
    scripted->Push(Cat({0}, Frames(0, row.waiting)));
    for (size_t poll = 0; poll < row.steppedAfterEachPoll.size(); ++poll) {
      Poll();
      if (poll == 0) {
        EXPECT_EQ(Relay::debugPkgCount.load(), row.waiting);
      }
      EXPECT_EQ(frames.size(), row.steppedAfterEachPoll[poll]) << "after poll " << poll;
    }
    for (size_t i = 0; i < frames.size(); ++i) ASSERT_EQ(frames[i], Frame(static_cast<int>(i))) << i;
    pump.Drain();
    EXPECT_EQ(begins.count, row.runs);
    EXPECT_EQ(ends.count, row.runs);
    relay.reset();
  }
}

struct RejoinRow {
  const char* name;
  int before;   // frames handed on before the connection broke
  int partial;  // bytes of a frame that came before the break and never became whole
  int after;    // frames the rejoined relay has sent beyond `before`
};

TEST_F(RelayTest, ARejoinSendsTheSameJoinBlockAndHandsOnOnlyTheFramesNotSteppedYet) {
  const RejoinRow rows[] = {
      {"a few frames, then a few more", 5, 0, 3},
      {"half a frame lost with the old connection", 5, 1, 3},
      {"a long gap: the missed frames come as a catch-up run", 20, 0, 150},
      {"broken before the first frame", 0, 0, 4},
  };
  const Bytes join = {3, 0, 0, 0, 8, 7, 16};
  for (const RejoinRow& row : rows) {
    SCOPED_TRACE(row.name);
    frames.clear();
    std::vector<Bytes> joins;
    relay = std::make_unique<Relay>(false, Hooks());
    relay->SetSocketFactory([&](const std::string&, int, const Bytes& block) {
      joins.push_back(block);
      auto s = std::make_unique<ScriptedSocket>();
      scripted = s.get();
      return s;
    });
    Start("unused", 0, 2, join);
    scripted->Push(Cat({1}, Frames(0, row.before)));
    if (row.partial) scripted->Push(Bytes(static_cast<size_t>(row.partial), 0xEE));
    for (int i = 0; i < row.before + 1; ++i) Poll();
    ASSERT_EQ(frames.size(), static_cast<size_t>(row.before));

    ASSERT_TRUE(relay->Rejoin());
    EXPECT_TRUE(relay->IsRejoining());
    // The whole match again, in two reads, the slot byte first.
    Bytes history = Cat({1}, Frames(0, row.before + row.after));
    scripted->Push(Bytes(history.begin(), history.begin() + 1 + static_cast<std::ptrdiff_t>(history.size()) / 3));
    Poll();
    EXPECT_FALSE(relay->IsRejoining());
    scripted->Push(Bytes(history.begin() + 1 + static_cast<std::ptrdiff_t>(history.size()) / 3, history.end()));
    for (int i = 0; i < row.after + 2; ++i) Poll();
    pump.Drain();

    EXPECT_EQ(joins, (std::vector<Bytes>{join, join}));
    ASSERT_EQ(frames.size(), static_cast<size_t>(row.before + row.after));
    for (size_t i = 0; i < frames.size(); ++i) ASSERT_EQ(frames[i], Frame(static_cast<int>(i))) << i;
    EXPECT_EQ(relay->GetId(), 1);
    relay.reset();
  }
}

TEST_F(RelayTest, IgnoreSyncStepsOneFrameAPollWhateverIsWaiting) {
  ignoreSync = true;
  MakeScripted(2);
  scripted->Push(Cat({0}, Frames(0, 500)));
  for (int i = 0; i < 3; ++i) {
    relay->Update();
    EXPECT_FALSE(relay->IsSync());
  }
  EXPECT_EQ(frames, (std::vector<Bytes>{Frame(0), Frame(1), Frame(2)}));
}

TEST_F(RelayTest, APartFrameWaitsForTheRestOfItsBytes) {
  MakeScripted(3);
  scripted->Push({4, 10, 11});  // slot, then two bytes of a three-byte frame
  Poll();
  EXPECT_EQ(relay->GetId(), 4);
  EXPECT_TRUE(frames.empty());
  scripted->Push({12, 20});
  Poll();
  scripted->Push({21, 22});
  Poll();
  Poll();
  EXPECT_EQ(frames, (std::vector<Bytes>{{10, 11, 12}, {20, 21, 22}}));
}

TEST_F(RelayTest, TheSlotIsReportedOnceThroughTheHostsActionQueue) {
  MakeScripted(2);
  scripted->Push(Cat({7}, Frames(0, 3)));
  relay->Update();
  EXPECT_EQ(relay->GetId(), 7);
  EXPECT_EQ(frames.size(), 1u);  // the same poll handles exactly one frame
  EXPECT_TRUE(slots.empty());    // not yet: the report waits in the host's queue
  RunActions();
  Poll();
  Poll();
  EXPECT_EQ(slots, (std::vector<int>{7}));
  EXPECT_EQ(relay->GetId(), 7);
  EXPECT_EQ(frames.size(), 3u);
}

TEST_F(RelayTest, FramesOfNoBytesAreRefusedWithOneErrorLine) {
  std::atomic<int> errors{0};
  int handle = Log::AddListener([&](const std::string& line) { errors += line == "actionSize<=0"; });
  MakeScripted(0);
  scripted->Push({0, 1, 2, 3});
  for (int i = 0; i < 5; ++i) Poll();
  Log::RemoveListener(handle);
  EXPECT_TRUE(frames.empty());
  EXPECT_EQ(errors.load(), 1);
}

TEST_F(RelayTest, SendForwardsBytesUnchanged) {
  MakeScripted(2);
  relay->Send({0x11});
  relay->Send({0x12, 0x13});
  EXPECT_EQ(scripted->Sent(), (Bytes{0x11, 0x12, 0x13}));
}

TEST_F(RelayTest, DestoryStopsARunningCatchUpBeforeItsNextFrame) {
  BusCounter begins(GameEvent::SYNC_BEGIN), ends(GameEvent::SYNC_END);
  std::atomic<int> stepped{0};
  relay = std::make_unique<Relay>(false, Hooks());
  relay->SetSocketFactory([this](const std::string&, int, const Bytes&) {
    auto s = std::make_unique<ScriptedSocket>();
    scripted = s.get();
    return s;
  });
  relay->Init("unused", 0, 1, 2,
              [&](Bytes) {
                ++stepped;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));  // a slow world step
              },
              {});
  scripted->Push(Cat({0}, Frames(0, 200)));
  relay->Update();
  ASSERT_TRUE(relay->IsSync());
  ASSERT_TRUE(pump.Until([&] { return stepped.load() >= 3; }));

  relay->Destory();
  const int atDestory = stepped.load();
  EXPECT_FALSE(relay->IsSync());
  EXPECT_TRUE(scripted->destroyed);
  EXPECT_LT(atDestory, 101);
  relay->Update();  // a destroyed relay delivers nothing more
  pump.For(std::chrono::milliseconds(20));
  EXPECT_EQ(stepped.load(), atDestory);
  EXPECT_EQ(begins.count, 1);
  EXPECT_EQ(ends.count, 1);
}

TEST_F(RelayTest, LoopbackFramesCarryTheLocalInputInItsSlot) {
  for (bool player2 : {false, true}) {
    SCOPED_TRACE(player2 ? "isPlayer2" : "slot 0");
    isPlayer2 = player2;
    frames.clear();
    relay = std::make_unique<Relay>(true, Hooks());
    Start("unused", 0, 2, {});
    const size_t local = player2 ? 1 : 0;
    auto poll = [&] { relay->Update(); };
    auto localByte = [&](size_t i) { return frames[i][local]; };

    relay->Send({5});
    ASSERT_TRUE(pump.Until([&] { return !frames.empty() && localByte(frames.size() - 1) == 5; }, poll));
    EXPECT_EQ(relay->GetId(), 0);
    const size_t firstOfNine = frames.size();
    relay->Send({9});
    ASSERT_TRUE(pump.Until([&] { return localByte(frames.size() - 1) == 9; }, poll));

    for (size_t i = 0; i < frames.size(); ++i) {
      ASSERT_EQ(frames[i].size(), 2u);
      EXPECT_EQ(frames[i][1 - local], 0) << i;
      // Each input changes the frames after it only: 0 until 5, 5 until 9, then 9.
      const uint8_t b = localByte(i);
      if (i + 1 < firstOfNine) {
        EXPECT_TRUE(b == 0 || b == 5) << i;
      }
      if (i > 0) {
        EXPECT_GE(b, localByte(i - 1)) << i;
      }
    }
    relay->Destory();
  }
}

class RelayOverTcpTest : public RelayTest {
 protected:
  void Open() {
    relay = std::make_unique<Relay>(false, Hooks());
    Start("127.0.0.1", server.Port(), 2, join);
    ASSERT_TRUE(server.Accept());
    ASSERT_EQ(server.ReadExactly(join.size()), join);
  }
  TestRelayServer server;
  const Bytes join = {2, 0, 0, 0, 0x08, 0x01};
};

TEST_F(RelayOverTcpTest, SlotAndSeveralFramesInOneReadGiveTheSlotAndOneFrame) {
  Open();
  server.Write(Cat({1}, Frames(0, 3)));
  ASSERT_TRUE(pump.Until([&] { return relay->GetId() >= 0; }, [&] { relay->Update(); }));
  EXPECT_EQ(relay->GetId(), 1);
  EXPECT_EQ(frames.size(), 1u);
  ASSERT_TRUE(pump.Until([&] { return frames.size() == 3; }, [&] { relay->Update(); }));
  EXPECT_EQ(frames, (std::vector<Bytes>{Frame(0), Frame(1), Frame(2)}));

  relay->Send({0x11});
  EXPECT_EQ(server.ReadExactly(1), Bytes{0x11});
}

TEST_F(RelayOverTcpTest, ABacklogIsCaughtUpOnAWorkerAndEveryFrameArrivesInOrder) {
  BusCounter begins(GameEvent::SYNC_BEGIN), ends(GameEvent::SYNC_END);
  Open();
  server.Write(Cat({0}, Frames(0, 300)));
  ASSERT_TRUE(pump.Until([&] { return !relay->IsSync() && frames.size() == 300; },
                         [&] {
                           if (!relay->IsSync()) relay->Update();
                         }));
  for (size_t i = 0; i < frames.size(); ++i) ASSERT_EQ(frames[i], Frame(static_cast<int>(i))) << i;
  pump.Drain();
  EXPECT_GE(begins.count, 1);
  EXPECT_EQ(begins.count, ends.count);
}

TEST_F(RelayOverTcpTest, ACloseByTheRelayReachesTheGameOnceAndKeepsWhatWasBuffered) {
  BusCounter errors(SOCKET_EVENT::RELAY_SOCKET_ERR);
  Open();
  server.Write(Cat({0}, Frames(0, 2)));
  server.CloseClient();
  ASSERT_TRUE(pump.Until([&] { return errors.count > 0 && frames.size() == 2; }, [&] { relay->Update(); }));
  pump.For(std::chrono::milliseconds(20), [&] { relay->Update(); });
  EXPECT_EQ(errors.count, 1);
  EXPECT_EQ(frames, (std::vector<Bytes>{Frame(0), Frame(1)}));
}

// The last frames and the close arrive in one go: the game steps every frame before it hears
// of the close, with few frames (stepped one a poll) and with a backlog (a catch-up run).
TEST_F(RelayOverTcpTest, FramesThatCameBeforeACloseReachTheGameBeforeTheClose) {
  for (int count : {5, 120}) {
    SCOPED_TRACE(count);
    frames.clear();
    TestRelayServer relayServer;
    size_t framesAtError = 0;
    int errors = 0;
    JMsg::instance().ListenMsg(SOCKET_EVENT::RELAY_SOCKET_ERR, MsgToken(&framesAtError), [&] {
      ++errors;
      framesAtError = frames.size();
    });
    relay = std::make_unique<Relay>(false, Hooks());
    Start("127.0.0.1", relayServer.Port(), 2, join);
    ASSERT_TRUE(relayServer.Accept());
    ASSERT_EQ(relayServer.ReadExactly(join.size()), join);
    relayServer.Write(Cat({0}, Frames(0, count)));
    relayServer.CloseClient();
    // Let the transport see both the bytes and the close before the first poll.
    pump.For(std::chrono::milliseconds(30));
    ASSERT_TRUE(pump.Until([&] { return errors > 0; },
                           [&] {
                             if (!relay->IsSync()) relay->Update();
                           }));
    pump.For(std::chrono::milliseconds(20), [&] {
      if (!relay->IsSync()) relay->Update();
    });
    JMsg::instance().RemoveMsg(SOCKET_EVENT::RELAY_SOCKET_ERR, MsgToken(&framesAtError));
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(framesAtError, static_cast<size_t>(count));
    EXPECT_EQ(frames.size(), static_cast<size_t>(count));
    relay->Destory();
  }
}

// A relay that floods: beyond the backlog limit the relay is failed, once, and steps no more.
TEST_F(RelayOverTcpTest, AFloodBeyondTheBacklogLimitIsOneFailure) {
  BusCounter errors(SOCKET_EVENT::RELAY_SOCKET_ERR);
  std::atomic<int> floodLines{0};
  const int listener = Log::AddListener([&](const std::string& line) {
    if (line.rfind("relay: more than", 0) == 0) ++floodLines;
  });
  Open();
  const Bytes flood = Cat({0}, Bytes(3 * IRelaySocket::kMaxBacklog, 7));
  // On its own thread: the client stops reading once failed, and the write then waits until
  // the connection goes.
  std::thread writer([&] { server.Write(flood); });
  auto poll = [&] {
    if (!relay->IsSync()) relay->Update();
  };
  const bool failed = pump.Until([&] { return errors.count > 0; }, poll);
  pump.For(std::chrono::milliseconds(30), poll);
  const size_t stepped = frames.size();
  pump.For(std::chrono::milliseconds(30), poll);
  relay->Destory();
  writer.join();
  Log::RemoveListener(listener);
  ASSERT_TRUE(failed);
  EXPECT_EQ(errors.count, 1);
  EXPECT_EQ(floodLines.load(), 1);
  EXPECT_EQ(frames.size(), stepped);
  EXPECT_LT(stepped * 2, IRelaySocket::kMaxBacklog);
}

// The same limit on a transport that hands everything over at once; what was waiting is
// dropped, and what comes later is not taken.
TEST_F(RelayTest, ABacklogBeyondTheLimitIsOneFailureAndNothingMoreIsStepped) {
  BusCounter errors(SOCKET_EVENT::RELAY_SOCKET_ERR);
  MakeScripted(2);
  ignoreSync = true;
  scripted->Push(Cat({0}, Frames(0, 3)));
  Poll();
  ASSERT_EQ(frames.size(), 1u);
  scripted->Push(Bytes(IRelaySocket::kMaxBacklog, 7));
  Poll();
  scripted->Push(Frames(3, 2));
  Poll();
  Poll();
  pump.Drain();
  EXPECT_EQ(errors.count, 1);
  EXPECT_EQ(frames.size(), 1u);
}

TEST_F(RelayOverTcpTest, ARelayThatNeverAnswersLeavesTheSlotUnknown) {
  relay = std::make_unique<Relay>(false, Hooks());
  Start("127.0.0.1", TestRelayServer::ClosedPort(), 2, join);
  pump.For(std::chrono::milliseconds(30), [&] { relay->Update(); });
  EXPECT_EQ(relay->GetId(), -1);
  EXPECT_TRUE(frames.empty());
}

}  // namespace
