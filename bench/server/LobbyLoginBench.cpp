// Lobby logins per second over loopback: 1 and 8 clients, each on its own connection,
// logging in with new names (hash and insert) or known ones (lookup and verify), at the
// default hash strength and at "min" (what the protocol itself costs). The server runs in
// this process on real TCP with its account file in a temporary folder, or (at "min") with
// its accounts in a PostgreSQL database of the benchmark's own server (Unix socket).
// BM_OneHash: one hash at the default strength on the calling thread, the server's own
// Argon2id against libargon2 and libsodium. For logins measured from outside the server's
// process see bp_login_load (login-load.sh).
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <argon2.h>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <benchmark/benchmark.h>
#include <sodium.h>
#include <sys/resource.h>
#include <time.h>

#include "base/Log.h"
#include "bench/server/LoginOnce.h"
#include "net/wire/proto/LoginDataType.pb.h"
#include "net/wire/proto/PktType.pb.h"
#include "server/common/ServerConfig.h"
#include "server/lobby/Argon2Memory.h"
#include "server/lobby/Argon2idCore.h"
#include "server/lobby/LobbyServer.h"
#include "server/lobby/PasswordHasher.h"
#include "server/store/PgAccountStore.h"
#include "server/store/PgConnection.h"
#include "server/store/PgSchema.h"
#include "server/store/SqliteAccountStore.h"
#include "tests/server/LobbyTestClient.h"
#include "tests/support/PostgresServer.h"

namespace {

// A migrated database of the benchmark's own PostgreSQL server, or empty.
std::string PgDatabase() {
  PostgresServer* pg = PostgresServer::Shared();
  if (!pg) return {};
  const std::string dsn = pg->Dsn(pg->CreateDatabase());
  PgConnection c;
  std::string error;
  auto deadline = PgConnection::Clock::now() + std::chrono::seconds(10);
  if (!c.Connect(dsn, "", deadline, error) || !PgSchema::Migrate(c, deadline, error)) return {};
  return dsn;
}

struct BenchLobby {
  BenchLobby(const std::string& strength, bool postgres, std::vector<std::string> extra = {}) {
    Log::SetMinLevel(Log::Level::Warning);
    dir = std::filesystem::temp_directory_path() / ("bp-login-bench-" + std::to_string(::getpid()) + "-" + strength);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::string error;
    std::vector<std::string> args{"--set", "lobby.port=0",
                                  "--set", "auth.strength=" + strength,
                                  "--set", "lobby.max_per_address=1000",
                                  "--set", "auth.max_pending=1000",
                                  "--set", "auth.max_pending_per_address=1000",
                                  "--set", "auth.max_pending_new=1000",
                                  "--set", "auth.creations_per_address=1000000",
                                  "--set", "auth.creations_per_minute=1000000"};
    args.insert(args.end(), extra.begin(), extra.end());
    if (!config.ParseCommandLine(args, error)) std::fprintf(stderr, "bench settings: %s\n", error.c_str());
    IAccountStore* chosen = &store;
    if (postgres) {
      PgAccountStore::Options o;
      o.dsn = PgDatabase();
      if (o.dsn.empty() || !pgStore.Open(o, error)) return;
      chosen = &pgStore;
    } else {
      store.Open((dir / "accounts.db").string(), error);
    }
    hasher = std::make_unique<PasswordHasher>(strength, config.auth.hashThreads, config.auth.newNameThreads);
    auto now = [] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count();
    };
    lobby = std::make_unique<LobbyServer>(ctx, config, *chosen, *hasher,
                                          LobbyServer::Clocks{now, [] { return uint32_t{1700000000}; }});
    port = lobby->Listen();
    thread = std::thread([this] { ctx.run(); });
  }

  std::filesystem::path dir;
  ServerConfig config;
  asio::io_context ctx;
  asio::executor_work_guard<asio::io_context::executor_type> work{ctx.get_executor()};
  SqliteAccountStore store;
  PgAccountStore pgStore;
  std::unique_ptr<PasswordHasher> hasher;
  std::unique_ptr<LobbyServer> lobby;
  uint16_t port = 0;  // 0: the lobby did not start
  std::thread thread;
};

// One lobby per strength and backend, kept for the whole run (the process ends after the
// benchmarks; the PostgreSQL server stops with it).
BenchLobby& Lobby(const std::string& strength, bool postgres) {
  static std::mutex mutex;
  static std::map<std::pair<std::string, bool>, BenchLobby*> lobbies;
  std::lock_guard<std::mutex> lock(mutex);
  auto& l = lobbies[{strength, postgres}];
  if (!l) l = new BenchLobby(strength, postgres);
  return *l;
}

std::atomic<int> nameCounter{0};

// range(0): 1 = known accounts, 0 = new ones; range(1): 1 = the default strength, 0 = min;
// range(2): 1 = PostgreSQL, 0 = SQLite.
void BM_LobbyLogin(benchmark::State& state) {
  const bool known = state.range(0) == 1;
  const std::string strength = state.range(1) == 1 ? "interactive" : "min";
  const bool postgres = state.range(2) == 1;
  BenchLobby& lobby = Lobby(strength, postgres);
  if (lobby.port == 0) {
    state.SkipWithError("no lobby (PostgreSQL missing?)");
    return;
  }
  LobbyTestClient client(lobby.port);
  const std::string knownName = "known" + std::to_string(state.thread_index());
  if (known && LoginOnce(client, knownName) != jproto::AUTH_OK) state.SkipWithError("the first login failed");
  for (auto _ : state) {
    const std::string name = known ? knownName : "new" + std::to_string(nameCounter++);
    if (LoginOnce(client, name) != jproto::AUTH_OK) {
      state.SkipWithError("a login failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(std::string(known ? "known" : "new") + " accounts, " + strength + ", " +
                 (postgres ? "PostgreSQL" : "SQLite"));
}

BENCHMARK(BM_LobbyLogin)
    ->ArgsProduct({{0, 1}, {1, 0}, {0}})
    ->ArgsProduct({{0, 1}, {0}, {1}})
    ->ArgNames({"known", "default_strength", "postgres"})
    ->Threads(1)
    ->Threads(2)
    ->Threads(8)
    ->UseRealTime()
    ->MinTime(2.0);

// Known names logging in (2 clients) while 8 connections from another address log in with
// a new name each time, as fast as they are answered. The flood's account limits are lifted
// (as if it came from many addresses), so only the hash pool's share holds it back.
void BM_KnownDuringNewNameFlood(benchmark::State& state) {
  static BenchLobby* lobby = new BenchLobby("interactive", false, {"--set", "auth.new_name_threads=1"});
  static std::atomic<bool> flooding{false};
  static std::vector<std::thread> flood;
  static std::atomic<int> floodLogins{0};
  if (state.thread_index() == 0 && flood.empty()) {
    flooding = true;
    for (int i = 0; i < 8; ++i)
      flood.emplace_back([] {
        LobbyTestClient c(lobby->port, "127.0.0.2");
        while (flooding) {
          if (LoginOnce(c, "flood" + std::to_string(nameCounter++), "x") < 0) break;
          ++floodLogins;
        }
      });
    for (auto& t : flood) t.detach();  // they run until the process ends
  }
  LobbyTestClient client(lobby->port);
  const std::string knownName = "steady" + std::to_string(state.thread_index());
  if (LoginOnce(client, knownName) != jproto::AUTH_OK) state.SkipWithError("the first login failed");
  const int floodBefore = floodLogins.load();
  for (auto _ : state) {
    if (LoginOnce(client, knownName) != jproto::AUTH_OK) {
      state.SkipWithError("a login failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["flood_answers"] = benchmark::Counter(floodLogins.load() - floodBefore, benchmark::Counter::kIsRate);
  state.SetLabel("known accounts during a flood of new names, interactive");
}

BENCHMARK(BM_KnownDuringNewNameFlood)->Threads(2)->UseRealTime()->MinTime(4.0);

// The lobby thread's CPU while 1,000 connections sit open without logging in (125 addresses of
// 8, under the login deadline): its 200 ms tick walks them all.
void BM_IdleUnauthenticatedConnections(benchmark::State& state) {
  rlimit rl{};
  getrlimit(RLIMIT_NOFILE, &rl);
  rl.rlim_cur = rl.rlim_max;
  setrlimit(RLIMIT_NOFILE, &rl);
  BenchLobby lobby("min", false, {"--set", "lobby.max_connections=2000", "--set", "lobby.login_deadline_ms=600000"});
  std::vector<std::unique_ptr<LobbyTestClient>> idle;
  for (int a = 1; a <= 125; ++a) {
    const std::string from = "127.0.1." + std::to_string(a);
    for (int i = 0; i < 8; ++i) idle.push_back(std::make_unique<LobbyTestClient>(lobby.port, from.c_str()));
  }
  for (auto& c : idle) c->Sync();
  auto lobbyCpuNs = [&] {
    std::promise<int64_t> p;
    asio::post(lobby.ctx, [&] {
      timespec ts{};
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
      p.set_value(int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec);
    });
    return p.get_future().get();
  };
  int open = 0;
  for (auto _ : state) {
    const int64_t cpu0 = lobbyCpuNs();
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const int64_t cpu1 = lobbyCpuNs();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.counters["lobby_cpu_percent"] = 100.0 * double(cpu1 - cpu0) / 1e9 / wall;
    std::promise<int> n;
    asio::post(lobby.ctx, [&] { n.set_value(lobby.lobby->GetStats().connections); });
    open = n.get_future().get();
  }
  state.counters["connections"] = open;
  lobby.work.reset();
  lobby.lobby->Shutdown([] {});
  idle.clear();
  lobby.ctx.stop();
  lobby.thread.join();
}

BENCHMARK(BM_IdleUnauthenticatedConnections)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// One hash at the default strength (t=2, 64 MiB, one lane) on the calling thread: pin the
// process to one core. range(0): 0 = ours on AVX2 in a kept buffer of huge pages, 1 = ours on
// AVX2 with ordinary pages, 2 = ours, portable code, 3 = libargon2 (Debian's build) in a kept
// buffer, 4 = libsodium's crypto_pwhash (AVX2, memory mapped afresh for each hash).
int KeptAllocate(uint8_t** memory, size_t bytes) {
  static thread_local Argon2Memory kept(false);
  *memory = kept.Get(bytes);
  return *memory ? ARGON2_OK : ARGON2_MEMORY_ALLOCATION_ERROR;
}
void KeptFree(uint8_t*, size_t) {}

void BM_OneHash(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  PasswordHasher::InitLibrary();  // libsodium picks its AVX2 core here
  if (which <= 1 && !Argon2idCore::HasAvx2()) {
    state.SkipWithError("no AVX2");
    return;
  }
  const char* names[] = {"ours, AVX2, huge pages", "ours, AVX2, 4 KiB pages", "ours, portable",
                         "libargon2, kept buffer", "libsodium crypto_pwhash"};
  Argon2Memory huge(true), small(false);
  const uint8_t salt[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const char pw[] = "bench-password";
  uint8_t out[32];
  const Argon2idCore::Params prm{2, 65536, 1};
  for (auto _ : state) {
    bool ok = true;
    switch (which) {
      case 0: ok = Argon2idCore::Hash(prm, pw, sizeof pw - 1, salt, sizeof salt, out, sizeof out, huge); break;
      case 1: ok = Argon2idCore::Hash(prm, pw, sizeof pw - 1, salt, sizeof salt, out, sizeof out, small); break;
      case 2:
        ok = Argon2idCore::Hash(prm, pw, sizeof pw - 1, salt, sizeof salt, out, sizeof out, huge,
                                Argon2idCore::Path::Portable);
        break;
      case 3: {
        argon2_context c{};
        c.out = out;
        c.outlen = sizeof out;
        c.pwd = reinterpret_cast<uint8_t*>(const_cast<char*>(pw));
        c.pwdlen = sizeof pw - 1;
        c.salt = const_cast<uint8_t*>(salt);
        c.saltlen = sizeof salt;
        c.t_cost = prm.t;
        c.m_cost = prm.m;
        c.lanes = c.threads = 1;
        c.version = ARGON2_VERSION_13;
        c.allocate_cbk = KeptAllocate;
        c.free_cbk = KeptFree;
        ok = argon2_ctx(&c, Argon2_id) == ARGON2_OK;
        break;
      }
      default:
        ok = crypto_pwhash(out, sizeof out, pw, sizeof pw - 1, salt, crypto_pwhash_OPSLIMIT_INTERACTIVE,
                           crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) == 0;
    }
    if (!ok) {
      state.SkipWithError("the hash failed");
      break;
    }
    benchmark::DoNotOptimize(out);
  }
  state.SetLabel(names[which]);
}

BENCHMARK(BM_OneHash)->DenseRange(0, 4)->ArgName("kind")->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
