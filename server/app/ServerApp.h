#pragma once
// The whole server in one process: makes the data folder, opens the account file, starts the
// lobby context (lobby, HTTP, ping echo; this thread), the relay context (its own thread),
// the hash pool, writes the ready file once all four ports listen, and shuts everything
// down in order on SIGINT or SIGTERM (a second signal exits at once).

#include <string>

#include "net/wire/WireDefaults.h"
#include "server/common/ServerConfig.h"

class ServerApp {
 public:
  explicit ServerApp(ServerConfig config) : config_(std::move(config)) {}
  // Runs until shut down; returns the exit status.
  int Run();
  // --migrate: the account database's schema brought up to date; returns the exit status.
  int Migrate();

  static const char* Version() { return WireDefaults::kVersion; }

 private:
  ServerConfig config_;
};
