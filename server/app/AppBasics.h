#pragma once
// What every role of the program does alike: its clocks, the log level, the descriptor limit,
// the ready file (written whole under another name and renamed, so a reader never sees half
// of it) and running a context so that a handler that throws is logged and the rest runs on.
#include <cstdint>
#include <functional>
#include <string>

#include <asio/io_context.hpp>
#include <asio/signal_set.hpp>
#include <asio/steady_timer.hpp>
#include <nlohmann/json.hpp>

#include "base/Log.h"
#include "server/app/DataDirLock.h"
#include "server/common/ServerConfig.h"
#include "server/lobby/LobbyServer.h"

struct AppBasics {
  // The start every role shares: the log level and file, the crypto library, the descriptor
  // limit, the data folder and its lock (one process a data folder). 0 when all is ready,
  // else the exit status after one error line: 2 when another process holds the folder, 1
  // otherwise.
  static int Prepare(const ServerConfig& config, DataDirLock& lock);
  // Only ever narrowed: a data folder its owner made read-only stays so (and the database then
  // says it cannot be written), and every folder made on the way is 0700.
  static bool PrepareDataDir(const std::string& dir, std::string& error);
  static int64_t SteadyMs();
  static uint32_t UnixTime();
  static Log::Level ParseLevel(const std::string& s);
  // Many connections need many descriptors: take the hard limit the system allows, and say so
  // when even that cannot hold every port full at once.
  static void RaiseDescriptorLimit(const ServerConfig& config);
  static bool WriteReadyFile(const std::string& path, const nlohmann::json& ports, std::string& error);
  static void RunLogged(asio::io_context& ctx, const char* component);
  // Calls `onFirst(signal)` at the first SIGINT or SIGTERM on `signals` and keeps listening: a
  // second one ends the process at once, so a shutdown that hangs never needs kill -9.
  static void OnStopSignals(asio::signal_set& signals, std::function<void(int)> onFirst);
  // The lobby flushes its kick-outs for at most its flush time; whatever happens, `finish`
  // runs (once) within three seconds.
  static void ShutdownLobby(LobbyServer& lobby, asio::steady_timer& deadline, std::function<void()> finish);
};
