/*
 * Wires the lobby and the relay together in one process and runs them until a stop signal. The
 * relay takes the link in its constructor and the link needs the relay, so the link is made empty
 * and connected afterwards, before either context runs. The ports are bound first, then the relay
 * thread starts, and then the calling thread runs the lobby context. After a signal the contexts
 * end before the hash pool and the account store that their handlers use.
 */
#include "server/app/ServerApp.h"

#include <memory>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/signal_set.hpp>
#include <asio/steady_timer.hpp>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "base/Log.h"
#include "server/app/AccountBackend.h"
#include "server/app/AppBasics.h"
#include "server/app/ContextThread.h"
#include "server/app/DataDirLock.h"
#include "server/app/RelayLobbyLink.h"
#include "server/http/HttpServer.h"
#include "server/http/ReportStore.h"
#include "server/lobby/LobbyServer.h"
#include "server/lobby/PasswordHasher.h"
#include "server/ping/PingServer.h"
#include "server/relay/MatchRecorder.h"
#include "server/relay/RelayServer.h"

namespace {

constexpr const char* kComp = "server";

}  // namespace

// Runs without contexts or ports. A failed migration's own status becomes the exit status, while a
// data folder that cannot be prepared gives 1.
int ServerApp::Migrate() {
  Log::SetMinLevel(AppBasics::ParseLevel(config_.logLevel));
  std::string error;
  // Skipped for the postgres backend, so an unusable data folder does not stop the migration at
  // this step.
  if (config_.accounts.backend != "postgres" && !AppBasics::PrepareDataDir(config_.dataDir, error)) {
    Log::ErrorAt(kComp, 0, "{}", error);
    return 1;
  }
  int status = AccountBackend::Migrate(config_, error);
  if (status != 0) {
    Log::ErrorAt(kComp, 0, "{}", error);
    return status;
  }
  Log::InfoAt(kComp, 0, "the account database's schema is up to date");
  return 0;
}

int ServerApp::Run() {
  // Declared first and so destroyed last, after the store, the recorder and the others that work
  // in the data folder.
  DataDirLock lock;
  if (const int status = AppBasics::Prepare(config_, lock)) return status;
  std::string error;
  const std::string dir = config_.dataDir;
  // Starts as a failure, so a store that does not open gives a nonzero exit even if Open sets no
  // status.
  int storeFailure = 1;
  std::unique_ptr<IAccountStore> store = AccountBackend::Open(config_, error, storeFailure);
  if (!store) {
    Log::ErrorAt(kComp, 0, "{}", error);
    return storeFailure;
  }
  PasswordHasher hasher(config_.auth.strength, config_.auth.hashThreads, config_.auth.newNameThreads);
  ReportStore reports(dir + "/reports.jsonl", config_.http.maxReportFile);
  MatchRecorder recorder(dir + "/matches");
  // Records of earlier runs are never replaced: this run's rooms are numbered past them.
  RelaySettings relaySettings = config_.relay;
  // With a first uid of 1 and a highest record of 41, this run starts at 42. At UINT32_MAX the
  // addition would wrap to 0, so the configured number stays.
  if (recorder.HighestOnDisk() >= relaySettings.firstRoomUid && recorder.HighestOnDisk() < UINT32_MAX)
    relaySettings.firstRoomUid = recorder.HighestOnDisk() + 1;

  asio::io_context lobbyCtx, relayCtx;
  // Without the guard the relay context would return as soon as it had nothing pending; finish
  // releases it.
  auto relayWork = asio::make_work_guard(relayCtx);
  LobbyServer lobby(lobbyCtx, config_, *store, hasher, LobbyServer::Clocks{AppBasics::SteadyMs, AppBasics::UnixTime});
  RelayLobbyLink link(lobbyCtx);
  RelayServer relay(relayCtx, relaySettings, &link, &recorder, AppBasics::SteadyMs);
  link.Connect(&relay, &lobby);
  lobby.SetRelay(&link);
  PingServer ping(lobbyCtx, config_.bind, config_.ping, AppBasics::SteadyMs);
  HttpServer http(
      lobbyCtx, config_.bind, config_.http, reports,
      [&lobby] {
        // The HTTP server runs on the lobby context, so the counts are read on the thread that
        // changes them.
        auto s = lobby.GetStats();
        return HttpServer::Status{s.loggedIn, s.rooms, s.queued};
      },
      AppBasics::SteadyMs, [] { return static_cast<int64_t>(AppBasics::UnixTime()); });

  uint16_t lobbyPort = 0, relayPort = 0, pingPort = 0, httpPort = 0;
  // Nothing runs on the two contexts yet, so a port that is taken ends the start here with no
  // thread of theirs to unwind.
  try {
    lobbyPort = lobby.Listen();
    relayPort = relay.Listen();
    pingPort = ping.Listen();
    httpPort = http.Listen();
  } catch (const std::system_error& e) {
    Log::ErrorAt(kComp, 0, "cannot listen on {}: {}", config_.bind, e.what());
    store.reset();
    return 1;
  }
  // A handler that throws is logged and the context runs on: one connection's fault must
  // not stop everyone's game.
  ContextThread relayThread(relayCtx, "relay");

  Log::InfoAt(kComp, 0, "boxparty-server {} on {}: lobby {}, relay {}, ping {}, http {}; data in {}", Version(),
              config_.bind, lobbyPort, relayPort, pingPort, httpPort, dir);
  if (config_.bind == "0.0.0.0" || config_.bind == "::")
    Log::WarnAt(kComp, 0, "listening on every interface: passwords travel unencrypted on this network");
  // A ready file that cannot be written is logged and the server serves on, so whoever waits for
  // the file must have a time limit.
  if (!AppBasics::WriteReadyFile(
          config_.readyFile,
          {{"lobby", lobbyPort}, {"relay", relayPort}, {"ping", pingPort}, {"http", httpPort}, {"pid", ::getpid()}},
          error))
    Log::ErrorAt(kComp, 0, "{}", error);

  asio::signal_set signals(lobbyCtx, SIGINT, SIGTERM);
  asio::steady_timer deadline(lobbyCtx);
  // The relay context stops only after the work posted to it so far (the last match's
  // result record among it), so nothing the lobby handed over is lost.
  std::function<void()> finish = [&] {
    relayWork.reset();
    asio::post(relayCtx, [&relayCtx] { relayCtx.stop(); });
    // Lets RunLogged return below, and the rest of the shutdown then goes on in Run.
    lobbyCtx.stop();
  };
  // The signals arrive on the lobby context, so the lobby is shut down on its own thread. finish
  // is handed over and not called here, as the deadline timer needs that context still running.
  AppBasics::OnStopSignals(signals, [&](int sig) {
    Log::InfoAt(kComp, 0, "shutdown on signal {}", sig);
    ping.Stop();
    http.Stop();
    relay.Stop();
    AppBasics::ShutdownLobby(lobby, deadline, finish);
  });

  AppBasics::RunLogged(lobbyCtx, "lobby");
  // A relay context that does not drain within a second is stopped where it stands.
  relayThread.Stop();
  relay.StopLoops();
  // The lobby context has returned by now, so its handlers ask for no more hashes or account
  // writes.
  hasher.Stop();
  store.reset();  // runs what is queued, then closes
  if (!config_.readyFile.empty()) ::unlink(config_.readyFile.c_str());
  Log::InfoAt(kComp, 0, "stopped");
  return 0;
}
