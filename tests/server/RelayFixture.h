#pragma once
// A relay server on its own context thread with a hand-moved clock, a lobby context that
// records the relay's reports, and the server's log lines captured. Advance() moves the clock
// and runs the relay's deadlines at once, so no test waits one out.
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <gtest/gtest.h>

#include "base/Log.h"
#include "server/app/RelayLobbyLink.h"
#include "server/common/IRelayEvents.h"
#include "server/relay/MatchRecorder.h"
#include "server/relay/RelayRoom.h"
#include "server/relay/RelayServer.h"
#include "tests/server/RelayTestClient.h"

class RelayFixture : public ::testing::Test {
 public:
  struct Events : IRelayEvents {
    std::mutex lock;
    std::vector<std::pair<uint32_t, int32_t>> admitted;
    std::vector<std::pair<uint32_t, int32_t>> lost;
    std::vector<uint32_t> timedOut;
    void OnSlotAdmitted(uint32_t roomUid, int32_t slot) override {
      std::lock_guard<std::mutex> g(lock);
      admitted.emplace_back(roomUid, slot);
    }
    void OnSlotLost(const jproto::BattleLostConnOperate& op) override {
      std::lock_guard<std::mutex> g(lock);
      lost.emplace_back(op.lostplayerroomid(), op.lostplayeridx());
    }
    void OnRelayTimeOut(const jproto::RelayTimeOutOperate& op) override {
      std::lock_guard<std::mutex> g(lock);
      timedOut.push_back(op.roomuid());
    }
    void OnFramesSent(uint32_t roomUid, int32_t n) override {
      std::lock_guard<std::mutex> g(lock);
      framesReported[roomUid].push_back(n);
    }
    std::map<uint32_t, std::vector<int32_t>> framesReported;
  };

  struct Room {
    uint32_t uid = 0;
    std::vector<int32_t> tokens;
  };

 protected:
  static RelaySettings TestSettings() {
    RelaySettings s;
    s.port = 0;
    s.maxPerAddress = 1000;  // every test client comes from loopback
    return s;
  }

  void SetUp() override { StartServer(TestSettings(), nullptr); }

  void StartServer(RelaySettings s, MatchRecorder* recorder) {
    Log::SetEcho(false);
    logListener_ = Log::AddListener([this](const std::string& line) {
      std::lock_guard<std::mutex> g(logLock);
      logLines.push_back(line);
    });
    settings = s;
    // The relay's reports reach the recorded events on the lobby context, as in the program.
    link = std::make_unique<RelayLobbyLink>(lobbyCtx);
    server = std::make_unique<RelayServer>(relayCtx, s, link.get(), recorder, [this] { return now.load(); });
    link->Connect(server.get(), &events);
    port = server->Listen();
    relayThread = std::thread([this] { relayCtx.run(); });
    lobbyThread = std::thread([this] { lobbyCtx.run(); });
  }

  void TearDown() override {
    server->Stop();
    OnRelay([] {});
    relayWork.reset();
    lobbyWork.reset();
    relayCtx.stop();
    relayThread.join();
    lobbyCtx.stop();
    lobbyThread.join();
    server.reset();
    Log::RemoveListener(logListener_);
    Log::SetEcho(true);
  }

  // Runs `fn` on the relay context and waits for it.
  void OnRelay(const std::function<void()>& fn) {
    std::promise<void> done;
    asio::post(relayCtx, [&] {
      fn();
      done.set_value();
    });
    done.get_future().wait();
  }
  // Waits until the lobby context has run everything posted to it so far.
  void DrainLobby() {
    std::promise<void> done;
    asio::post(lobbyCtx, [&] { done.set_value(); });
    done.get_future().wait();
  }

  void Advance(int64_t ms) {
    now += ms;
    OnRelay([this] { server->Tick(); });
  }

  Room Open(int players, int matchTimeMax = 120) {
    jproto::JoinRequestOperate req;
    jproto::RoomInfoNotify info;
    for (int i = 0; i < players; ++i) {
      req.add_playeruidlist(std::to_string(100 + i));
      info.add_playernamelist("p" + std::to_string(i));
      info.add_playeruidlist(std::to_string(100 + i));
    }
    info.set_stageid(1);
    info.set_randidx(7);
    info.set_matchtimemax(matchTimeMax);
    std::promise<jproto::JoinResponseOperate> answer;
    server->OpenRoom(req, info, [&](const jproto::JoinResponseOperate& r) { answer.set_value(r); });
    const auto resp = answer.get_future().get();
    Room room;
    for (const auto& d : resp.datas()) {
      room.uid = d.roomuid();
      room.tokens.push_back(d.token());
    }
    return room;
  }

  // A connection admitted to `slot`, its slot byte read.
  std::unique_ptr<RelayTestClient> Join(const Room& room, int slot) {
    auto c = std::make_unique<RelayTestClient>(port);
    c->Write(RelayTestClient::JoinBlock(room.tokens[static_cast<size_t>(slot)], room.uid));
    const auto hello = c->Read(1);
    EXPECT_EQ(hello, RelayTestClient::Bytes{static_cast<uint8_t>(slot)}) << "slot byte of slot " << slot;
    return c;
  }

  // Waits until the relay has taken `action` as the slot's latest byte.
  void WaitLatest(const Room& room, int slot, uint8_t action) {
    for (int i = 0; i < 1000; ++i) {
      uint8_t seen = 0xff;
      bool found = false;
      OnRelay([&] {
        if (const RelayRoom* r = server->FindRoom(room.uid)) {
          found = true;
          seen = r->Latest(slot);
        }
      });
      if (found && seen == action) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    FAIL() << "slot " << slot << " never took byte " << int{action};
  }

  // Waits until at least `count` log lines hold `text` (a connection is seen by the relay
  // only once its "open" line is written).
  void WaitForLines(const std::string& text, size_t count) {
    for (int i = 0; i < 5000 && LinesWith(text).size() < count; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GE(LinesWith(text).size(), count) << text;
  }

  // Whether the relay still has the room open.
  bool RoomOpen(uint32_t uid) {
    bool open = false;
    OnRelay([&] { open = server->FindRoom(uid) != nullptr; });
    return open;
  }

  int32_t FramesSent(uint32_t uid) {
    OnRelay([] {});  // a client may see its bytes before the relay thread counts them
    int32_t n = -1;
    OnRelay([&] {
      if (const RelayRoom* r = server->FindRoom(uid)) n = r->FramesSent();
    });
    return n;
  }

  std::vector<std::string> LinesWith(const std::string& text) {
    std::lock_guard<std::mutex> g(logLock);
    std::vector<std::string> out;
    for (const auto& l : logLines) {
      if (l.find(text) != std::string::npos) out.push_back(l);
    }
    return out;
  }
  // Log lines are written on the relay thread; a test looks once that thread is past them.
  std::vector<std::string> LinesWithAfterRelay(const std::string& text) {
    OnRelay([] {});
    return LinesWith(text);
  }

  asio::io_context relayCtx;
  asio::io_context lobbyCtx;
  asio::executor_work_guard<asio::io_context::executor_type> relayWork{relayCtx.get_executor()};
  asio::executor_work_guard<asio::io_context::executor_type> lobbyWork{lobbyCtx.get_executor()};
  std::thread relayThread;
  std::thread lobbyThread;
  std::atomic<int64_t> now{1'000'000};
  RelaySettings settings;
  Events events;
  std::unique_ptr<RelayLobbyLink> link;
  std::unique_ptr<RelayServer> server;
  uint16_t port = 0;
  std::mutex logLock;
  int logListener_ = 0;
  std::vector<std::string> logLines;
};
