// Lobby logins per second over loopback: 1 and 8 clients, each on its own connection,
// logging in with new names (hash and insert) or known ones (lookup and verify), at the
// default hash strength and at "min" (what the protocol itself costs). The server runs in
// this process on real TCP with its account file in a temporary folder.
#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include "base/Log.h"
#include "net/wire/proto/LoginDataType.pb.h"
#include "net/wire/proto/PktType.pb.h"
#include "server/common/ServerConfig.h"
#include "server/lobby/LobbyServer.h"
#include "server/lobby/PasswordHasher.h"
#include "server/store/SqliteAccountStore.h"
#include "tests/server/LobbyTestClient.h"

namespace {

struct BenchLobby {
  explicit BenchLobby(const std::string& strength) {
    Log::SetMinLevel(Log::Level::Warning);
    dir = std::filesystem::temp_directory_path() / ("bp-login-bench-" + std::to_string(::getpid()) + "-" + strength);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::string error;
    config.ParseCommandLine({"--set", "lobby.port=0", "--set", "auth.strength=" + strength, "--set",
                             "lobby.max_per_address=1000", "--set", "auth.max_pending=1000"},
                            error);
    store.Open((dir / "accounts.db").string(), error);
    hasher = std::make_unique<PasswordHasher>(strength, config.auth.hashThreads);
    auto now = [] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count();
    };
    lobby = std::make_unique<LobbyServer>(ctx, config, store, *hasher,
                                          LobbyServer::Clocks{now, [] { return uint32_t{1700000000}; }});
    port = lobby->Listen();
    thread = std::thread([this] { ctx.run(); });
  }

  std::filesystem::path dir;
  ServerConfig config;
  asio::io_context ctx;
  asio::executor_work_guard<asio::io_context::executor_type> work{ctx.get_executor()};
  SqliteAccountStore store;
  std::unique_ptr<PasswordHasher> hasher;
  std::unique_ptr<LobbyServer> lobby;
  uint16_t port = 0;
  std::thread thread;
};

// One lobby per strength, kept for the whole run (the process ends after the benchmarks).
BenchLobby& Lobby(const std::string& strength) {
  static std::mutex mutex;
  static std::map<std::string, BenchLobby*> lobbies;
  std::lock_guard<std::mutex> lock(mutex);
  auto& l = lobbies[strength];
  if (!l) l = new BenchLobby(strength);
  return *l;
}

std::atomic<int> nameCounter{0};

bool LoginOnce(LobbyTestClient& c, const std::string& name) {
  jproto::LoginAuthRequest req;
  req.set_name(name);
  req.set_pwd("bench-password");
  c.Send(jproto::LOGIN_AUTH_REQUEST, req);
  auto r = c.RecvType(jproto::LOGIN_RESULT_NOTIFY, 30000);
  if (!r || r->As<jproto::LoginResultNotify>().result() != jproto::AUTH_OK) return false;
  return c.RecvType(jproto::USER_DATA_NOTIFY, 30000).has_value();
}

// range(0): 1 = known accounts, 0 = new ones; range(1): 1 = the default strength, 0 = min.
void BM_LobbyLogin(benchmark::State& state) {
  const bool known = state.range(0) == 1;
  const std::string strength = state.range(1) == 1 ? "interactive" : "min";
  BenchLobby& lobby = Lobby(strength);
  LobbyTestClient client(lobby.port);
  const std::string knownName = "known" + std::to_string(state.thread_index());
  if (known && !LoginOnce(client, knownName)) state.SkipWithError("the first login failed");
  for (auto _ : state) {
    const std::string name = known ? knownName : "new" + std::to_string(nameCounter++);
    if (!LoginOnce(client, name)) {
      state.SkipWithError("a login failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(std::string(known ? "known" : "new") + " accounts, " + strength);
}

BENCHMARK(BM_LobbyLogin)
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->ArgNames({"known", "default_strength"})
    ->Threads(1)
    ->Threads(8)
    ->UseRealTime()
    ->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
