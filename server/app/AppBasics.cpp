/*
 * Start-up and shutdown steps shared by the server's roles. Prepare comes first and its order
 * matters: logging is set up before the later steps so that their errors reach the log file, and
 * the data folder is made before the lock inside it is taken. RunLogged then drives a context
 * until a stop signal, caught by OnStopSignals, leads to ShutdownLobby. Timers, signal sets and
 * contexts belong to the caller and must outlive the handlers waiting on them.
 */
#include "server/app/AppBasics.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <sodium.h>
#include <sys/resource.h>

#include "base/OwnerOnlyDir.h"

int AppBasics::Prepare(const ServerConfig& config, DataDirLock& lock) {
  Log::SetMinLevel(ParseLevel(config.logLevel));
  if (!config.logFile.empty() && !Log::OpenFileAt(config.logFile)) {
    Log::ErrorAt("server", 0, "cannot open the log file {}", config.logFile);
    return 1;
  }
  // A repeated sodium_init returns 1, which is no failure; only a negative result is.
  if (sodium_init() < 0) {
    Log::ErrorAt("server", 0, "the crypto library does not start");
    return 1;
  }
  RaiseDescriptorLimit(config);
  std::string error;
  if (!PrepareDataDir(config.dataDir, error)) {
    Log::ErrorAt("server", 0, "{}", error);
    return 1;
  }
  if (!lock.Take(config.dataDir, error)) {
    Log::ErrorAt("server", 0, "{}", error);
    return 2;
  }
  return 0;
}

void AppBasics::ShutdownLobby(LobbyServer& lobby, asio::steady_timer& deadline, std::function<void()> finish) {
  // 2.8 seconds leave 200 ms of the three promised for the rest of the exit. When the lobby
  // finishes earlier, cancelling the timer makes its pending wait return with an error, and the
  // handler then does nothing.
  deadline.expires_after(std::chrono::milliseconds(2800));
  deadline.async_wait([finish](const asio::error_code& e) {
    if (e) return;
    Log::WarnAt("server", 0, "shutdown took too long; stopping now");
    finish();
  });
  lobby.Shutdown([&deadline, finish] {
    deadline.cancel();
    finish();
  });
}

bool AppBasics::PrepareDataDir(const std::string& dir, std::string& error) {
  std::string why;
  if (!OwnerOnlyDir::Make(dir, why)) {
    error = "cannot make the data folder " + dir + ": " + why;
    return false;
  }
  return true;
}

int64_t AppBasics::SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

uint32_t AppBasics::UnixTime() {
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

// Text other than the three names, a misspelling included, gives the ordinary level.
Log::Level AppBasics::ParseLevel(const std::string& s) {
  if (s == "debug") return Log::Level::Debug;
  if (s == "warn") return Log::Level::Warning;
  if (s == "error") return Log::Level::Error;
  return Log::Level::Log;
}

void AppBasics::RaiseDescriptorLimit(const ServerConfig& c) {
  rlimit rl{};
  if (getrlimit(RLIMIT_NOFILE, &rl) != 0) return;
  if (rl.rlim_cur < rl.rlim_max) {
    rl.rlim_cur = rl.rlim_max;
    setrlimit(RLIMIT_NOFILE, &rl);
  }
  // The database, the log and the listening sockets need some more besides.
  const long long need = static_cast<long long>(c.lobby.maxConnections) + c.relay.maxConnections +
                         c.ping.maxConnections + c.http.maxConnections;
  // RLIM_INFINITY is tested first because, cast to a signed number, it would be -1 and look
  // smaller than the need.
  if (rl.rlim_max != RLIM_INFINITY && static_cast<long long>(rl.rlim_max) < need)
    Log::WarnAt("server", 0, "the descriptor limit {} is below the ports' {} connections: raise it (ulimit -Hn)",
                static_cast<long long>(rl.rlim_max), need);
}

bool AppBasics::WriteReadyFile(const std::string& path, const nlohmann::json& ports, std::string& error) {
  if (path.empty()) return true;
  const std::string tmp = path + ".tmp";
  {
    // The stream closes at the end of this block, so its buffer is written out before the rename.
    // The temporary file lies beside the target, which keeps the rename within one folder.
    std::ofstream out(tmp, std::ios::trunc);
    out << ports.dump() << "\n";
    if (!out) {
      error = "cannot write the ready file " + path;
      return false;
    }
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    error = "cannot write the ready file " + path;
    return false;
  }
  return true;
}

void AppBasics::RunLogged(asio::io_context& ctx, const char* component) {
  for (;;) {
    try {
      // run returns when the context is stopped or out of work. After an exception it can be
      // called again without a restart and goes on with the remaining handlers.
      ctx.run();
      return;
    } catch (const std::exception& e) {
      Log::ErrorAt(component, 0, "a handler failed: {}", e.what());
    }
  }
}

void AppBasics::OnStopSignals(asio::signal_set& signals, std::function<void(int)> onFirst) {
  signals.async_wait([&signals, onFirst = std::move(onFirst)](const asio::error_code& ec, int sig) {
    if (ec) return;
    // Armed before `onFirst` is called, so a second signal is already awaited while the shutdown
    // it starts is under way. _Exit runs no destructors and no atexit handlers.
    signals.async_wait([](const asio::error_code& e, int) {
      if (e) return;
      Log::WarnAt("server", 0, "second signal: exit now");
      std::_Exit(1);
    });
    onFirst(sig);
  });
}
