#pragma once
// `--role shard`: only the relay, on its own relay.port (0: a free one), driven by its front
// over the control link (ShardAgent, dialling --front), plus the HTTP server for health.
// SIGTERM drains: the front is told, no new room comes, the live rooms run to their end
// (match, grace, linger) and the process exits 0; a second signal exits at once.
#include <string>

#include "server/common/ServerConfig.h"

class ShardApp {
 public:
  explicit ShardApp(ServerConfig config) : config_(std::move(config)) {}
  int Run();

 private:
  // The relay address the router connects to: relay.advertise, else bind (or this host's
  // name when bound to every interface) with the relay port.
  std::string Advertise(uint16_t relayPort) const;

  ServerConfig config_;
};
