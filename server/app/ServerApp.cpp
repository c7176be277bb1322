#include "server/app/ServerApp.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/signal_set.hpp>
#include <asio/steady_timer.hpp>
#include <nlohmann/json.hpp>
#include <sodium.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Log.h"
#include "base/OwnerOnlyDir.h"
#include "server/app/AccountBackend.h"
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

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

uint32_t UnixTime() {
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

Log::Level ParseLevel(const std::string& s) {
  if (s == "debug") return Log::Level::Debug;
  if (s == "warn") return Log::Level::Warning;
  if (s == "error") return Log::Level::Error;
  return Log::Level::Log;
}

// Many connections need many descriptors: take the hard limit the system allows, and say so
// when even that cannot hold every port full at once (the database, the log and the
// listening sockets need some more).
void RaiseDescriptorLimit(const ServerConfig& c) {
  rlimit rl{};
  if (getrlimit(RLIMIT_NOFILE, &rl) != 0) return;
  if (rl.rlim_cur < rl.rlim_max) {
    rl.rlim_cur = rl.rlim_max;
    setrlimit(RLIMIT_NOFILE, &rl);
  }
  const long long need = static_cast<long long>(c.lobby.maxConnections) + c.relay.maxConnections +
                         c.ping.maxConnections + c.http.maxConnections;
  if (rl.rlim_max != RLIM_INFINITY && static_cast<long long>(rl.rlim_max) < need)
    Log::WarnAt(kComp, 0, "the descriptor limit {} is below the ports' {} connections: raise it (ulimit -Hn)",
                static_cast<long long>(rl.rlim_max), need);
}

}  // namespace

bool ServerApp::PrepareDataDir(std::string& error) {
  // Only ever narrowed: a data folder its owner made read-only stays so (and the database then
  // says it cannot be written), and every folder made on the way is 0700.
  std::string why;
  if (!OwnerOnlyDir::Make(config_.dataDir, why)) {
    error = "cannot make the data folder " + config_.dataDir + ": " + why;
    return false;
  }
  return true;
}

bool ServerApp::WriteReadyFile(uint16_t lobby, uint16_t relay, uint16_t ping, uint16_t http, std::string& error) {
  if (config_.readyFile.empty()) return true;
  nlohmann::json j = {{"lobby", lobby}, {"relay", relay}, {"ping", ping}, {"http", http}, {"pid", ::getpid()}};
  // Written whole under another name and renamed, so a reader never sees half of it.
  const std::string tmp = config_.readyFile + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    out << j.dump() << "\n";
    if (!out) {
      error = "cannot write the ready file " + config_.readyFile;
      return false;
    }
  }
  if (std::rename(tmp.c_str(), config_.readyFile.c_str()) != 0) {
    error = "cannot write the ready file " + config_.readyFile;
    return false;
  }
  return true;
}

int ServerApp::Migrate() {
  Log::SetMinLevel(ParseLevel(config_.logLevel));
  std::string error;
  if (config_.accounts.backend != "postgres" && !PrepareDataDir(error)) {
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
  Log::SetMinLevel(ParseLevel(config_.logLevel));
  if (!config_.logFile.empty() && !Log::OpenFileAt(config_.logFile)) {
    Log::ErrorAt(kComp, 0, "cannot open the log file {}", config_.logFile);
    return 1;
  }
  if (sodium_init() < 0) {
    Log::ErrorAt(kComp, 0, "the crypto library does not start");
    return 1;
  }
  RaiseDescriptorLimit(config_);
  std::string error;
  if (!PrepareDataDir(error)) {
    Log::ErrorAt(kComp, 0, "{}", error);
    return 1;
  }
  const std::string dir = config_.dataDir;
  DataDirLock lock;
  if (!lock.Take(dir, error)) {
    Log::ErrorAt(kComp, 0, "{}", error);
    return 2;
  }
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
  if (recorder.HighestOnDisk() >= relaySettings.firstRoomUid && recorder.HighestOnDisk() < UINT32_MAX)
    relaySettings.firstRoomUid = recorder.HighestOnDisk() + 1;

  asio::io_context lobbyCtx, relayCtx;
  auto relayWork = asio::make_work_guard(relayCtx);
  LobbyServer lobby(lobbyCtx, config_, *store, hasher, LobbyServer::Clocks{SteadyMs, UnixTime});
  RelayLobbyLink link(lobbyCtx);
  RelayServer relay(relayCtx, relaySettings, &link, &recorder, SteadyMs);
  link.Connect(&relay, &lobby);
  lobby.SetRelay(&link);
  PingServer ping(lobbyCtx, config_.bind, config_.ping, SteadyMs);
  HttpServer http(
      lobbyCtx, config_.bind, config_.http, reports,
      [&lobby] {
        auto s = lobby.GetStats();
        return HttpServer::Status{s.loggedIn, s.rooms, s.queued};
      },
      SteadyMs, [] { return static_cast<int64_t>(UnixTime()); });

  uint16_t lobbyPort = 0, relayPort = 0, pingPort = 0, httpPort = 0;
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
  std::atomic<bool> relayDone{false};
  // A handler that throws is logged and the context runs on: one connection's fault must
  // not stop everyone's game.
  auto runLogged = [](asio::io_context& ctx, const char* component) {
    for (;;) {
      try {
        ctx.run();
        return;
      } catch (const std::exception& e) {
        Log::ErrorAt(component, 0, "a handler failed: {}", e.what());
      }
    }
  };
  std::thread relayThread([&relayCtx, &relayDone, &runLogged] {
    runLogged(relayCtx, "relay");
    relayDone = true;
  });

  Log::InfoAt(kComp, 0, "boxparty-server {} on {}: lobby {}, relay {}, ping {}, http {}; data in {}", Version(),
              config_.bind, lobbyPort, relayPort, pingPort, httpPort, dir);
  if (config_.bind == "0.0.0.0" || config_.bind == "::")
    Log::WarnAt(kComp, 0, "listening on every interface: passwords travel unencrypted on this network");
  if (!WriteReadyFile(lobbyPort, relayPort, pingPort, httpPort, error)) Log::ErrorAt(kComp, 0, "{}", error);

  bool shuttingDown = false;
  asio::signal_set signals(lobbyCtx, SIGINT, SIGTERM);
  asio::steady_timer deadline(lobbyCtx);
  // The relay context stops only after the work posted to it so far (the last match's
  // result record among it), so nothing the lobby handed over is lost.
  std::function<void()> finish = [&] {
    relayWork.reset();
    asio::post(relayCtx, [&relayCtx] { relayCtx.stop(); });
    lobbyCtx.stop();
  };
  std::function<void(const asio::error_code&, int)> onSignal = [&](const asio::error_code& ec, int sig) {
    if (ec) return;
    if (shuttingDown) {
      Log::WarnAt(kComp, 0, "second signal: exit now");
      std::_Exit(1);
    }
    shuttingDown = true;
    Log::InfoAt(kComp, 0, "shutdown on signal {}", sig);
    signals.async_wait(onSignal);
    ping.Stop();
    http.Stop();
    relay.Stop();
    // The lobby flushes its kick-outs for at most its flush time; whatever happens, the
    // process is out within three seconds.
    deadline.expires_after(std::chrono::milliseconds(2800));
    deadline.async_wait([&](const asio::error_code& e) {
      if (e) return;
      Log::WarnAt(kComp, 0, "shutdown took too long; stopping now");
      finish();
    });
    lobby.Shutdown([&] {
      deadline.cancel();
      finish();
    });
  };
  signals.async_wait(onSignal);

  runLogged(lobbyCtx, "lobby");
  // A relay context that does not drain within a second is stopped where it stands.
  for (int i = 0; i < 100 && !relayDone; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  relayCtx.stop();
  relayThread.join();
  hasher.Stop();
  store.reset();  // runs what is queued, then closes
  if (!config_.readyFile.empty()) ::unlink(config_.readyFile.c_str());
  Log::InfoAt(kComp, 0, "stopped");
  return 0;
}
