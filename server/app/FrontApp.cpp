/*
 * Runs the front process from start to exit. The main thread runs `lobbyCtx`, which serves the
 * lobby, the shard control, ping and http; the router gets `routerCtx` on a second thread, and
 * shares the room directory with the shard control. Run takes the folder lock, opens the store,
 * builds and connects the parts and listens on every port before it writes the ready file and
 * enters the lobby loop. A stop signal stops the parts, `finish` ends both contexts, and Run then
 * closes what is left in order.
 */
#include "server/app/FrontApp.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <asio/signal_set.hpp>
#include <asio/steady_timer.hpp>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "base/Log.h"
#include "net/wire/WireDefaults.h"
#include "server/app/AccountBackend.h"
#include "server/app/AppBasics.h"
#include "server/app/ContextThread.h"
#include "server/app/DataDirLock.h"
#include "server/app/LoopWatch.h"
#include "server/front/RelayRouter.h"
#include "server/front/RoomDirectory.h"
#include "server/front/ShardControl.h"
#include "server/http/HttpServer.h"
#include "server/http/ReportStore.h"
#include "server/lobby/LobbyServer.h"
#include "server/lobby/PasswordHasher.h"
#include "server/ping/PingServer.h"
#include "server/relay/MatchRecorder.h"

namespace {
constexpr const char* kComp = "server";
// The account store answers a probe within this, or the front is not ready.
constexpr int64_t kStoreAnswerMs = 2000;

// The highest room uid with a result record in `dir` (0: none). A front keeps the results
// only (the shards keep the rooms and frames), which MatchRecorder, counting rooms by their
// room record, does not see.
uint32_t HighestResultOnDisk(const std::string& dir) {
  constexpr std::string_view kSuffix = ".result.json";
  uint32_t highest = 0;
  std::error_code ec;
  // A folder that cannot be opened sets `ec` and gives an empty range, so the result is 0.
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (!name.ends_with(kSuffix)) continue;
    const std::string digits = name.substr(0, name.size() - kSuffix.size());
    // Ten digits are enough for 4294967295, the largest uid, and always fit stoull. "12a" is
    // skipped here, while 9999999999 passes and is dropped by the range check below.
    if (digits.empty() || digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    const unsigned long long v = std::stoull(digits);
    if (v <= UINT32_MAX) highest = std::max(highest, static_cast<uint32_t>(v));
  }
  return highest;
}
}  // namespace

int FrontApp::Run() {
  // Declared first and so destroyed last: the folder stays locked until the store and everything
  // else built below are gone.
  DataDirLock lock;
  if (const int status = AppBasics::Prepare(config_, lock)) return status;
  std::string error;
  const std::string dir = config_.dataDir;
  int storeFailure = 1;
  std::unique_ptr<IAccountStore> storeOwner = AccountBackend::Open(config_, error, storeFailure);
  if (!storeOwner) {
    Log::ErrorAt(kComp, 0, "{}", error);
    return storeFailure;
  }
  IAccountStore& store = *storeOwner;
  PasswordHasher hasher(config_.auth.strength, config_.auth.hashThreads, config_.auth.newNameThreads);
  ReportStore reports(dir + "/reports.jsonl", config_.http.maxReportFile);
  MatchRecorder recorder(dir + "/matches");

  asio::io_context lobbyCtx, routerCtx;
  // Keeps routerCtx running while it has nothing to do; `finish` lets go of it.
  auto routerWork = asio::make_work_guard(routerCtx);
  // The result records of earlier runs are never replaced: this run's rooms are numbered past them.
  uint32_t firstUid = config_.rooms.firstUid;
  const uint32_t highest = HighestResultOnDisk(dir + "/matches");
  // With a configured first uid of 1 and a highest record of 57, this run starts at 58; with a
  // configured 100 it stays at 100. UINT32_MAX is left out because adding one would wrap to 0.
  if (highest >= firstUid && highest < UINT32_MAX) firstUid = highest + 1;
  RoomDirectory directory(firstUid);
  LobbyServer lobby(lobbyCtx, config_, store, hasher, LobbyServer::Clocks{AppBasics::SteadyMs, AppBasics::UnixTime});
  ShardControl control(lobbyCtx, config_, directory, AppBasics::SteadyMs,
                       {[&recorder](uint32_t uid, const std::string& json) { recorder.WriteResult(uid, json); },
                        [&recorder](uint32_t uid, const std::string& text) { recorder.WriteDigests(uid, text); }});
  // The lobby and the shard control need each other, so they are connected once both exist and
  // before either listens.
  control.SetEvents(&lobby);
  lobby.SetRelay(&control);
  RelayRouter router(routerCtx, config_.relay, directory, AppBasics::SteadyMs, config_.router.threads);
  PingServer ping(lobbyCtx, config_.bind, config_.ping, AppBasics::SteadyMs);
  HttpServer http(
      lobbyCtx, config_.bind, config_.http, reports,
      [&lobby] {
        auto s = lobby.GetStats();
        return HttpServer::Status{s.loggedIn, s.rooms, s.queued};
      },
      AppBasics::SteadyMs, [] { return static_cast<int64_t>(AppBasics::UnixTime()); });
  // Built after the router and so destroyed before it. Its watches sit on the router's loops, so
  // both ways out of Run from here on stop those loops first.
  LoopWatch loops(AppBasics::SteadyMs);
  loops.Watch(lobbyCtx, "lobby");
  // A single loop is called "router"; three are "router 0" to "router 2".
  for (int i = 0; i < router.LoopCount(); ++i)
    loops.Watch(router.LoopContext(i), router.LoopCount() == 1 ? std::string("router") : "router " + std::to_string(i));

  // The database must answer a probe each second for the front to be ready (a store thread
  // that runs while the database is down or hangs is not enough).
  std::atomic<int64_t> storeAnsweredMs{AppBasics::SteadyMs()};
  asio::steady_timer storeProbe(lobbyCtx);
  // Each round asks the store and sets the timer for the next one without waiting for the answer,
  // so a hanging store does not end the rounds. The timer handler calls `probe` by reference, so
  // `probe` must live as long as the lobby context runs.
  std::function<void()> probe = [&] {
    store.Probe([&storeAnsweredMs](bool answered) {
      // A failed probe leaves the old time standing, and the age of the last good answer is what
      // /readyz judges.
      if (answered) storeAnsweredMs = AppBasics::SteadyMs();
    });
    storeProbe.expires_after(std::chrono::seconds(1));
    storeProbe.async_wait([&](const asio::error_code& ec) {
      if (!ec) probe();
    });
  };
  probe();
  // /healthz looks only at stalled loops, while /readyz also depends on the store and the shards,
  // so a front can be healthy and not ready. nullopt means that this handler has no page for the
  // path.
  http.SetExtraPages([&](const std::string& path) -> std::optional<HttpServer::Page> {
    if (path == "/healthz") {
      const std::string stalled = loops.Stalled();
      if (stalled.empty()) return HttpServer::Page{200, "ok\n"};
      return HttpServer::Page{503, "stalled: " + stalled + "\n"};
    }
    if (path == "/readyz") {
      // After a last answer at 10000 ms the store still counts as answering at 12000 and no longer
      // at 12001. The time starts at the moment of construction, which gives the first probe the
      // same two seconds.
      if (AppBasics::SteadyMs() - storeAnsweredMs.load() > kStoreAnswerMs)
        return HttpServer::Page{503, "the account store does not answer\n"};
      if (control.LiveShards() == 0) return HttpServer::Page{503, "no shard registered\n"};
      return HttpServer::Page{200, "ready\n"};
    }
    if (path == "/status") {
      nlohmann::json rooms = nlohmann::json::object();
      for (const auto& [uid, shard] : directory.Snapshot()) rooms[std::to_string(uid)] = shard;
      nlohmann::json routerLoops = nlohmann::json::array();
      for (int n : router.LoopSessions()) routerLoops.push_back({{"connections", n}});
      nlohmann::json j = {{"shards", control.Status()}, {"rooms", rooms}, {"router_loops", routerLoops}};
      return HttpServer::Page{200, j.dump() + "\n", "application/json"};
    }
    return std::nullopt;
  });

  uint16_t lobbyPort = 0, relayPort = 0, pingPort = 0, httpPort = 0, controlPort = 0;
  // Every port is opened before a context runs, so a port that is taken ends the start with no
  // router thread to join and no ready file written.
  try {
    lobbyPort = lobby.Listen();
    relayPort = router.Listen();
    pingPort = ping.Listen();
    httpPort = http.Listen();
    controlPort = control.Listen();
  } catch (const std::system_error& e) {
    Log::ErrorAt(kComp, 0, "cannot listen on {}: {}", config_.bind, e.what());
    router.StopLoops();  // before the health timers on its loops go
    storeOwner.reset();
    return 1;
  }
  ContextThread routerThread(routerCtx, "router");
  Log::InfoAt(kComp, 0,
              "boxparty-server {} front on {}: lobby {}, relay router {}, ping {}, http {}, control {}; data in {}",
              WireDefaults::kVersion, config_.bind, lobbyPort, relayPort, pingPort, httpPort, controlPort, dir);
  if (config_.bind == "0.0.0.0" || config_.bind == "::")
    Log::WarnAt(kComp, 0, "listening on every interface: passwords travel unencrypted on this network");
  if (!AppBasics::WriteReadyFile(config_.readyFile,
                                 {{"lobby", lobbyPort},
                                  {"relay", relayPort},
                                  {"ping", pingPort},
                                  {"http", httpPort},
                                  {"control", controlPort},
                                  {"pid", ::getpid()}},
                                 error))
    Log::ErrorAt(kComp, 0, "{}", error);

  asio::signal_set signals(lobbyCtx, SIGINT, SIGTERM);
  asio::steady_timer deadline(lobbyCtx);
  std::function<void()> finish = [&] {
    // Releasing the guard alone would let the router context end only when its work runs out, so a
    // stop is posted too; handlers queued ahead of it still run. lobbyCtx is stopped directly,
    // which makes RunLogged below return.
    routerWork.reset();
    asio::post(routerCtx, [&routerCtx] { routerCtx.stop(); });
    lobbyCtx.stop();
  };
  // Runs on the lobby's thread. The lobby comes last because its shutdown takes time: `finish` is
  // called once it is done or the deadline has passed, and lobbyCtx must keep running until then.
  AppBasics::OnStopSignals(signals, [&](int sig) {
    Log::InfoAt(kComp, 0, "shutdown on signal {}", sig);
    if (directory.Size() > 0) Log::WarnAt(kComp, 0, "{} live rooms are lost with this front", directory.Size());
    storeProbe.cancel();
    ping.Stop();
    http.Stop();
    router.Stop();
    control.Stop();
    AppBasics::ShutdownLobby(lobby, deadline, finish);
  });

  // Blocks until `finish` stops the context. After that the router thread is joined, then the
  // router's loops and the hash threads end, and the store is closed after them all.
  AppBasics::RunLogged(lobbyCtx, "lobby");
  routerThread.Stop();
  router.StopLoops();
  hasher.Stop();
  // Closed by hand because its queued work may still call back into locals such as
  // `storeAnsweredMs`. Those were declared later than the store, so leaving it to the end of the
  // scope would destroy them first.
  storeOwner.reset();  // runs what is queued, then closes
  // Removed only after the store has closed, so the file's disappearance also tells that the
  // accounts are no longer in use here.
  if (!config_.readyFile.empty()) ::unlink(config_.readyFile.c_str());
  Log::InfoAt(kComp, 0, "stopped");
  return 0;
}
