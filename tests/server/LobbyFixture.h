#pragma once
// A lobby on a real loopback port with a real account file in a temporary folder, the
// cheapest hash strength, an injected clock and a fake relay that opens rooms at once. The
// test moves the clock and calls Tick() instead of waiting out a deadline.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <map>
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
#include "net/wire/proto/LoginDataType.pb.h"
#include "net/wire/proto/PktType.pb.h"
#include "net/wire/proto/RoomDataType.pb.h"
#include "net/wire/proto/UserDataType.pb.h"
#include "server/common/IRelayControl.h"
#include "server/common/IRelayEvents.h"
#include "server/common/ServerConfig.h"
#include "server/lobby/LobbyServer.h"
#include "server/lobby/PasswordHasher.h"
#include "server/store/SqliteAccountStore.h"
#include "tests/server/LobbyTestClient.h"

// Opens every room at once with tokens 1000 + slot; frame totals the test reports by hand.
class FakeRelay : public IRelayControl {
 public:
  explicit FakeRelay(asio::io_context& lobbyCtx) : lobbyCtx_(lobbyCtx) {}
  void OpenRoom(const jproto::JoinRequestOperate& req, const jproto::RoomInfoNotify& room,
                std::function<void(const jproto::JoinResponseOperate&)> done) override {
    std::lock_guard<std::mutex> lock(mutex);
    uint32_t uid = nextUid++;
    jproto::JoinResponseOperate resp;
    for (int i = 0; i < req.playeruidlist_size(); ++i) {
      auto* d = resp.add_datas();
      d->set_roomuid(uid);
      d->set_playeridx(static_cast<uint32_t>(i));
      d->set_token(1000 + i);
      d->set_playeruid(req.playeruidlist(i));
    }
    opened.push_back(room);
    asio::post(lobbyCtx_, [done, resp] { done(resp); });
  }
  void DestroyRoom(const jproto::RoomDestroyOperate& op) override {
    std::lock_guard<std::mutex> lock(mutex);
    destroyed.push_back(op.roomuid());
  }
  void RecordResult(uint32_t roomUid, const std::string& resultJson) override {
    std::lock_guard<std::mutex> lock(mutex);
    results.push_back(resultJson);
  }
  void RecordDigests(uint32_t roomUid, const std::string& digestsText) override {
    std::lock_guard<std::mutex> lock(mutex);
    digests[roomUid] = digestsText;
  }
  // The relay's report of `n` frames sent in room `uid`, on the lobby context as the program
  // delivers it, ahead of whatever the test sends next.
  void SetFrames(uint32_t uid, int32_t n) {
    asio::post(lobbyCtx_, [this, uid, n] { events->OnFramesSent(uid, n); });
  }

  std::mutex mutex;
  uint32_t nextUid = 1;
  std::vector<jproto::RoomInfoNotify> opened;
  IRelayEvents* events = nullptr;  // the lobby
  std::vector<uint32_t> destroyed;
  std::vector<std::string> results;
  std::map<uint32_t, std::string> digests;  // by room uid

 private:
  asio::io_context& lobbyCtx_;
};

// Every log line, for tests that check one was written.
class LogLines {
 public:
  LogLines() {
    Log::SetEcho(false);
    logListener_ = Log::AddListener([this](const std::string& l) {
      std::lock_guard<std::mutex> lock(mutex_);
      lines_.push_back(l);
    });
  }
  ~LogLines() {
    Log::RemoveListener(logListener_);
    Log::SetEcho(true);
  }
  int Count(const std::string& part) {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (const auto& l : lines_) n += l.find(part) != std::string::npos;
    return n;
  }
  std::vector<std::string> All() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  int logListener_ = 0;
  std::vector<std::string> lines_;
};

class LobbyFixture : public ::testing::Test {
 protected:
  // Tests adjust `config` before calling Start().
  void SetUp() override {
    dir = std::filesystem::path(::testing::TempDir()) /
          ("lobby-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::string error;
    // Every test's accounts come from one address: the creation limits are the flood tests'.
    std::vector<std::string> args{"--set", "auth.strength=min",
                                  "--set", "lobby.port=0",
                                  "--set", "auth.creations_per_address=100000",
                                  "--set", "auth.creations_per_minute=100000"};
    ASSERT_TRUE(config.ParseCommandLine(args, error)) << error;
  }
  void Start() {
    std::string error;
    if (!accountStore) {
      ASSERT_TRUE(store.Open((dir / "accounts.db").string(), error)) << error;
    }
    hasher =
        std::make_unique<PasswordHasher>(config.auth.strength, config.auth.hashThreads, config.auth.newNameThreads);
    relay = std::make_unique<FakeRelay>(ctx);
    LobbyServer::Clocks clocks{[this] { return now.load(); }, [] { return uint32_t{1700000000}; }};
    lobby = std::make_unique<LobbyServer>(ctx, config, accountStore ? *accountStore : store, *hasher, clocks);
    lobby->SetRelay(relay.get());
    relay->events = lobby.get();
    port = lobby->Listen();
    thread = std::thread([this] { ctx.run(); });
  }
  void TearDown() override {
    if (lobby) {
      std::promise<void> done;
      lobby->Shutdown([&] { done.set_value(); });
      done.get_future().wait_for(std::chrono::seconds(10));
    }
    if (hasher) hasher->Stop();
    store.Close();
    work.reset();
    ctx.stop();
    if (thread.joinable()) thread.join();
    lobby.reset();
    std::filesystem::remove_all(dir);
  }

  // Runs `fn` on the lobby context and waits for it.
  template <class F>
  void OnLobby(F fn) {
    // Waiting below is what lets the lambda capture by reference. Needs the lobby thread running
    // and must not be called from it, or it waits for itself. With an empty `fn` it is a barrier:
    // handlers queued earlier have run.
    std::promise<void> done;
    asio::post(ctx, [&] {
      fn();
      done.set_value();
    });
    done.get_future().wait();
  }
  void Advance(int64_t ms) {
    // The clock jumps in one step and Tick() runs once, however large `ms` is.
    now += ms;
    OnLobby([this] { lobby->Tick(); });
  }
  LobbyServer::Stats Stats() {
    LobbyServer::Stats s;
    OnLobby([&] { s = lobby->GetStats(); });
    return s;
  }

  // Logs in and returns the result code; the UserDataNotify that follows success is kept in `user`.
  int Login(LobbyTestClient& c, const std::string& name, const std::string& pwd, bool create = false,
            jproto::UserDataNotify* user = nullptr) {
    return c.Login(name, pwd, create, user);
  }

  static inline int counter = 0;
  std::filesystem::path dir;
  ServerConfig config;
  asio::io_context ctx;
  asio::executor_work_guard<asio::io_context::executor_type> work{ctx.get_executor()};
  SqliteAccountStore store;
  IAccountStore* accountStore = nullptr;  // set before Start() for another store than `store`
  std::unique_ptr<PasswordHasher> hasher;
  std::unique_ptr<FakeRelay> relay;
  std::unique_ptr<LobbyServer> lobby;
  std::atomic<int64_t> now{1000000};
  uint16_t port = 0;
  std::thread thread;
};
