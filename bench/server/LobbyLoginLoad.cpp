// Logins per second against a lobby that runs in another process (a boxparty-server started
// by bench/server/login-load.sh, pinned to its own cores), measured from outside as a
// player's client sees them: each client its own connection from its own loopback address,
// logging in again and again with a name that exists. Optionally a flood of new names runs
// meanwhile, each flood connection from its own address of 127.0.0.0/8 (the server's creation
// limits lifted through its settings, so that only the hash pool's share holds the flood back).
//
//   bp_login_load --port N [--clients 2] [--seconds 10] [--warmup 2] [--flood 0]
//                 [--server-pid PID]
//
// Prints one line: known-name logins per second with their latency, flood answers per second
// and, given the server's pid, the server's CPU over the measurement (100 % = one core).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "bench/server/LoginOnce.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  int port = 0;
  int clients = 2;
  double seconds = 10;
  double warmup = 2;
  int flood = 0;
  int serverPid = 0;
};

bool ParseArgs(int argc, char** argv, Options& o) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    const char* v = argv[i + 1];
    if (key == "--port") o.port = std::atoi(v);
    else if (key == "--clients") o.clients = std::atoi(v);
    else if (key == "--seconds") o.seconds = std::atof(v);
    else if (key == "--warmup") o.warmup = std::atof(v);
    else if (key == "--flood") o.flood = std::atoi(v);
    else if (key == "--server-pid") o.serverPid = std::atoi(v);
    else return false;
  }
  return argc % 2 == 1 && o.port > 0 && o.clients >= 1 && o.clients <= 250 && o.flood >= 0 && o.flood <= 250 &&
         o.seconds > 0 && o.warmup >= 0;
}

// User and system CPU of a process, in seconds (fields 14 and 15 of /proc/PID/stat).
double ProcessCpuSeconds(int pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(stat.substr(close + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i)
    if (i >= 14) ticks += std::atof(field.c_str());
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseArgs(argc, argv, o)) {
    std::fputs(
        "usage: bp_login_load --port N [--clients 2] [--seconds 10] [--warmup 2] [--flood 0] [--server-pid PID]\n",
        stderr);
    return 2;
  }
  // Known names: made by each client's first login (a new name's hash), before the clock runs.
  std::vector<std::unique_ptr<LobbyTestClient>> clients;
  const std::string run = std::to_string(::getpid());
  for (int i = 0; i < o.clients; ++i) {
    const std::string from = "127.0.1." + std::to_string(i + 1);
    clients.push_back(std::make_unique<LobbyTestClient>(static_cast<uint16_t>(o.port), from.c_str()));
    if (!clients.back()->Connected() ||
        LoginOnce(*clients.back(), "known" + run + "x" + std::to_string(i)) != jproto::AUTH_OK) {
      std::fprintf(stderr, "bp_login_load: the first login of client %d failed\n", i);
      return 1;
    }
  }

  std::atomic<bool> stop{false}, measuring{false};
  std::atomic<long> floodAnswers{0};
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < o.flood; ++i) {
    threads.emplace_back([&, i] {
      const std::string from = "127.0.2." + std::to_string(i + 1);
      LobbyTestClient c(static_cast<uint16_t>(o.port), from.c_str());
      for (long n = 0; !stop; ++n) {
        if (LoginOnce(c, "flood" + run + "x" + std::to_string(i) + "x" + std::to_string(n), "x") < 0) break;
        if (measuring) ++floodAnswers;
      }
    });
  }
  std::mutex latencyMutex;
  std::vector<double> latencies;
  for (int i = 0; i < o.clients; ++i) {
    threads.emplace_back([&, i] {
      const std::string name = "known" + run + "x" + std::to_string(i);
      std::vector<double> mine;
      while (!stop) {
        const auto t0 = Clock::now();
        if (LoginOnce(*clients[i], name) != jproto::AUTH_OK) {
          ++failures;
          break;
        }
        if (measuring) mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      }
      std::lock_guard<std::mutex> lock(latencyMutex);
      latencies.insert(latencies.end(), mine.begin(), mine.end());
    });
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(o.warmup));
  const double cpu0 = o.serverPid ? ProcessCpuSeconds(o.serverPid) : 0;
  const auto t0 = Clock::now();
  measuring = true;
  std::this_thread::sleep_for(std::chrono::duration<double>(o.seconds));
  measuring = false;
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  const double cpu1 = o.serverPid ? ProcessCpuSeconds(o.serverPid) : 0;
  stop = true;
  for (auto& t : threads) t.join();

  std::sort(latencies.begin(), latencies.end());
  auto at = [&](double q) {
    return latencies.empty() ? 0.0 : latencies[std::min(latencies.size() - 1, size_t(q * latencies.size()))];
  };
  std::printf("known names: %d clients, %.1f logins/s (median %.0f ms, p99 %.0f ms)", o.clients,
              double(latencies.size()) / wall, at(0.5), at(0.99));
  if (o.flood > 0) std::printf("; flood: %d connections, %.1f answers/s", o.flood, double(floodAnswers) / wall);
  if (o.serverPid) std::printf("; server CPU %.0f %%", 100.0 * (cpu1 - cpu0) / wall);
  std::printf("%s\n", failures ? "; SOME LOGINS FAILED" : "");
  return failures ? 1 : 0;
}
