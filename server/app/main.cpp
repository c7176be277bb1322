// boxparty-server: the reference lobby, relay, ping echo and HTTP server.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "server/app/FrontApp.h"
#include "server/app/ServerApp.h"
#include "server/app/ShardApp.h"
#include "server/common/ServerConfig.h"

int main(int argc, char** argv) {
  // A peer's reset must never end the process: writes report EPIPE instead.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  ServerConfig config;
  std::string error;
  if (!config.ParseCommandLine(args, error)) {
    std::fprintf(stderr, "boxparty-server: %s\n%s", error.c_str(), ServerConfig::Usage());
    return 2;
  }
  if (config.help) {
    std::fputs(ServerConfig::Usage(), stdout);
    return 0;
  }
  if (config.printConfig) {
    std::printf("%s\n", config.Dump().c_str());
    return 0;
  }
  if (config.role == "front") return FrontApp(std::move(config)).Run();
  if (config.role == "shard") return ShardApp(std::move(config)).Run();
  return ServerApp(std::move(config)).Run();
}
