#pragma once
// `--role front`: the lobby, the HTTP server and the ping echo as in the single process, the
// RelayRouter on relay.port (router.threads event loops) and ShardControl on control.port, which places
// the lobby's rooms on the shards registered there. The battle results go into the front's
// match records; the shards keep the rooms and frames. SIGINT or SIGTERM shuts down as the
// single process does (a front restart loses its live rooms: their shards close them).
#include "server/common/ServerConfig.h"

class FrontApp {
 public:
  explicit FrontApp(ServerConfig config) : config_(std::move(config)) {}
  int Run();

 private:
  ServerConfig config_;
};
