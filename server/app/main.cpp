// boxparty-server: the reference lobby, relay, ping echo and HTTP server.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <curl/curl.h>

#include "server/app/AccountsCopyCommand.h"
#include "server/app/FrontApp.h"
#include "server/app/ServerApp.h"
#include "server/app/ShardApp.h"
#include "server/common/ServerConfig.h"

namespace {

// Claims the whole body as taken: a smaller count would make curl fail the transfer, and without a
// callback curl would print the body to stdout.
size_t Discard(char*, size_t size, size_t n, void*) { return size * n; }

// `healthcheck PORT [PATH]`: 0 when http://127.0.0.1:PORT/PATH answers 200 within 2 s. For
// container healthchecks in an image that holds nothing but this program.
int HealthCheck(const std::vector<std::string>& args) {
  // args[0] is the word healthcheck itself, so one or two values may follow it.
  if (args.size() < 2 || args.size() > 3) {
    std::fputs("usage: boxparty-server healthcheck PORT [PATH]\n", stderr);
    return 2;
  }
  const std::string url = "http://127.0.0.1:" + args[1] + (args.size() == 3 ? args[2] : std::string("/healthz"));
  curl_global_init(CURL_GLOBAL_DEFAULT);
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 2000L);
  // Keeps curl from using signals for its timeouts.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
  // Stays 0 when no HTTP answer came at all.
  long status = 0;
  const CURLcode rc = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  if (rc != CURLE_OK) std::fprintf(stderr, "boxparty-server: %s: %s\n", url.c_str(), curl_easy_strerror(rc));
  else if (status != 200) std::fprintf(stderr, "boxparty-server: %s: %ld\n", url.c_str(), status);
  // A failed transfer and any status but 200 both give 1; 2 is kept for wrong usage.
  return rc == CURLE_OK && status == 200 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // A peer's reset must never end the process: writes report EPIPE instead.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  // The two subcommands take plain words, so they are picked out before the option parser sees
  // them.
  if (!args.empty() && args[0] == "healthcheck") return HealthCheck(args);
  if (AccountsCopyCommand::Matches(args)) return AccountsCopyCommand::Run(args);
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
  // Tested before the role, so a migration runs and exits whichever role is set.
  if (config.migrate) return ServerApp(std::move(config)).Migrate();
  if (config.role == "front") return FrontApp(std::move(config)).Run();
  if (config.role == "shard") return ShardApp(std::move(config)).Run();
  // The single process is the fallback for a role that is neither front nor shard.
  return ServerApp(std::move(config)).Run();
}
