// The shards' soak: a front and three shards as processes (the built boxparty-server), bots in
// rooms of two playing match after match through the front's router. Checks, per match, that
// both players of a room received the same frames with none missing (the frame count covers
// the time played); per minute it prints the p99 spacing between a client's frames and each
// process's resident memory and open descriptors, which must stay flat.
//
//   build/bench/server/bp_soak_shards --server build/server/boxparty-server [--seconds 3600] [--rooms 6]
//
// Alone it runs on loopback. With --front-netns/--front-ip and three --shard-netns/--shard-ip
// it starts each server in that network namespace (ip netns exec), bound to that address, and
// the bots (this process) dial the front there: bench/server/soak-netns.sh builds those
// namespaces with delay (vde wirefilter) and loss (nftables) on every link and runs it.
// SIGINT or SIGTERM ends it after the current round, with its last line and its servers ended.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>
#include <poll.h>

#include "net/wire/proto/BattleDataType.pb.h"
#include "net/wire/proto/LoginDataType.pb.h"
#include "net/wire/proto/PktType.pb.h"
#include "net/wire/proto/RoomDataType.pb.h"
#include "tests/server/LobbyTestClient.h"
#include "tests/server/RelayTestClient.h"
#include "tests/support/ChildProcess.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kMatchSeconds = 5;
constexpr int kFrames = kMatchSeconds * 30;

volatile std::sig_atomic_t gStop = 0;
void OnStop(int) { gStop = 1; }

// Where a server runs: a network namespace (empty: this one) and the address it binds.
struct Host {
  std::string netns;
  std::string ip = "127.0.0.1";
};

struct Proc {
  std::unique_ptr<ChildProcess> child;
  nlohmann::json ready;
  std::string name;
};

bool Start(Proc& p, const std::string& bin, const fs::path& dir, const std::string& name, const Host& host,
           std::vector<std::string> args) {
  p.name = name;
  std::vector<std::string> argv;
  if (!host.netns.empty()) argv = {"ip", "netns", "exec", host.netns};  // which execs the server: same pid
  for (std::string a : {bin, std::string("--data-dir"), (dir / name).string(), std::string("--ready-file"),
                        (dir / (name + ".json")).string(), std::string("--set"), "bind=" + host.ip})
    argv.push_back(a);
  argv.insert(argv.end(), args.begin(), args.end());
  p.child = std::make_unique<ChildProcess>(
      argv, std::map<std::string, std::string>{{"BOXPARTY_CONTROL_SECRET", "soak"}}, (dir / (name + ".log")).string());
  for (int i = 0; i < 400 && !gStop; ++i) {
    std::ifstream in(dir / (name + ".json"));
    auto j = nlohmann::json::parse(in, nullptr, false);
    if (in && !j.is_discarded()) {
      p.ready = j;
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

long ProcField(pid_t pid, const char* key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::string(key).size());
  return -1;
}

long OpenFds(pid_t pid) {
  long n = 0;
  std::error_code ec;
  for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
       !ec && it != fs::directory_iterator(); ++it)
    ++n;
  return n;
}

struct Bot {
  std::unique_ptr<LobbyTestClient> lobby;
  std::unique_ptr<RelayTestClient> relay;
  uint32_t room = 0;
  bool unjoined = false;  // the relay connection closed before the slot byte
  std::vector<uint8_t> stream;
  Clock::time_point last{};
};

double Percentile(const std::vector<double>& sorted, double q) {
  return sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, static_cast<size_t>(sorted.size() * q))];
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  struct sigaction stop {};
  stop.sa_handler = OnStop;  // no SA_RESTART: a waiting poll returns at once
  sigaction(SIGINT, &stop, nullptr);
  sigaction(SIGTERM, &stop, nullptr);
  std::string bin;
  int seconds = 3600, rooms = 6;
  Host frontHost;
  std::vector<Host> shardHosts(3);
  size_t shardNs = 0, shardIp = 0;
  bool bad = false;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--server") bin = argv[i + 1];
    else if (a == "--seconds") seconds = std::atoi(argv[i + 1]);
    else if (a == "--rooms") rooms = std::atoi(argv[i + 1]);
    else if (a == "--front-netns") frontHost.netns = argv[i + 1];
    else if (a == "--front-ip") frontHost.ip = argv[i + 1];
    else if (a == "--shard-netns" && shardNs < shardHosts.size()) shardHosts[shardNs++].netns = argv[i + 1];
    else if (a == "--shard-ip" && shardIp < shardHosts.size()) shardHosts[shardIp++].ip = argv[i + 1];
    else bad = true;
  }
  if (bin.empty() || bad || rooms < 1) {
    std::fprintf(stderr,
                 "usage: bp_soak_shards --server BIN [--seconds N] [--rooms N] [--front-netns NS] [--front-ip IP]\n"
                 "       [--shard-netns NS --shard-ip IP (three times)]\n");
    return 2;
  }
  const fs::path dir = fs::temp_directory_path() / ("bp-soak-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  Proc front;
  std::vector<Proc> shards(3);
  if (!Start(front, bin, dir, "front", frontHost, {"--role", "front",
                                                   "--set",  "lobby.port=0",
                                                   "--set",  "relay.port=0",
                                                   "--set",  "ping.port=0",
                                                   "--set",  "http.port=0",
                                                   "--set",  "control.port=0",
                                                   "--set",  "auth.strength=min",
                                                   "--set",  "auth.creations_per_address=100000",
                                                   "--set",  "auth.max_pending_per_address=100000",
                                                   "--set",  "rooms.max_players=2",
                                                   "--set",  "rooms.fill_seconds=60",
                                                   "--set",  "rooms.match_seconds=" + std::to_string(kMatchSeconds),
                                                   "--set",  "lobby.max_per_address=100000",
                                                   "--set",  "relay.max_per_address=100000"})) {
    std::fprintf(stderr, "the front did not start\n");
    return 1;
  }
  const std::string control = frontHost.ip + ":" + std::to_string(front.ready["control"].get<int>());
  for (size_t i = 0; i < shards.size(); ++i) {
    if (!Start(shards[i], bin, dir, "shard" + std::to_string(i), shardHosts[i],
               {"--role", "shard", "--front", control, "--set", "relay.port=0", "--set", "http.port=0", "--set",
                "relay.trusted_routers=" + frontHost.ip, "--set", "relay.linger_seconds=1"})) {
      std::fprintf(stderr, "a shard did not start\n");
      return 1;
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));

  std::vector<Bot> bots(static_cast<size_t>(2 * rooms));
  for (size_t i = 0; i < bots.size(); ++i) {
    bots[i].lobby = std::make_unique<LobbyTestClient>(front.ready["lobby"], nullptr, frontHost.ip.c_str());
    jproto::LoginAuthRequest req;
    req.set_name("bot" + std::to_string(i));
    req.set_pwd("soak-" + std::to_string(i));
    bots[i].lobby->Send(jproto::LOGIN_AUTH_REQUEST, req);
    const auto login = bots[i].lobby->RecvType(jproto::LOGIN_RESULT_NOTIFY);
    if (!login || login->As<jproto::LoginResultNotify>().result() != jproto::AUTH_OK) {
      std::fprintf(stderr, "bot %zu: no login\n", i);
      return 1;
    }
  }
  const auto start = Clock::now();
  auto minuteStart = start;
  std::vector<double> spacingsMs;
  // Faults: a bot whose frames stopped (nothing for 5 s, or its connection closed mid-match), a
  // room whose two players' frames differ, a match the lobby did not end (each a lost or
  // differing frame), and a join that failed: the connection closed before its slot byte (the
  // router could not reach the shard in time; the player's client would show the relay error,
  // and the room plays on with the other one, so its frames are not compared).
  long matches = 0, faults = 0, lost = 0, differ = 0, unended = 0, unjoined = 0;
  // Each server's memory and descriptors, taken when every bot has had its frames (every
  // connection of the round still open), so that minutes compare like with like.
  std::vector<std::pair<long, long>> usage(4, {-1, -1});
  Proc* const procs[] = {&front, &shards[0], &shards[1], &shards[2]};
  auto sample = [&] {
    for (size_t i = 0; i < 4; ++i)
      usage[i] = {ProcField(procs[i]->child->Pid(), "VmRSS:"), OpenFds(procs[i]->child->Pid())};
  };
  auto report = [&](bool last) {
    std::sort(spacingsMs.begin(), spacingsMs.end());
    const long gaps = std::count_if(spacingsMs.begin(), spacingsMs.end(), [](double ms) { return ms > 100; });
    std::printf(
        "%6.0f s: %ld matches, %ld faults (%ld lost, %ld differing, %ld unended, %ld joins failed), "
        "spacing p99 %.1f ms p99.9 %.1f ms max %.1f ms, %ld gaps > 100 ms of %zu",
        std::chrono::duration<double>(Clock::now() - start).count(), matches, faults, lost, differ, unended, unjoined,
        Percentile(spacingsMs, 0.99), Percentile(spacingsMs, 0.999), spacingsMs.empty() ? 0 : spacingsMs.back(), gaps,
        spacingsMs.size());
    if (usage[0].first < 0) sample();
    for (size_t i = 0; i < 4; ++i)
      std::printf(" | %s rss %ld kB fds %ld", procs[i]->name.c_str(), usage[i].first, usage[i].second);
    std::printf("%s\n", last ? " (end)" : "");
    std::fflush(stdout);
    spacingsMs.clear();
  };
  while (!gStop && Clock::now() - start < std::chrono::seconds(seconds)) {
    // Pairs queue one after the other, so each pair is one room.
    for (size_t i = 0; i < bots.size() && !gStop; i += 2) {
      for (size_t k = i; k < i + 2; ++k) bots[k].lobby->Send(jproto::JOIN_ROOM_RQUEST, jproto::JoinRoomRequest());
      for (size_t k = i; k < i + 2; ++k) {
        auto join = bots[k].lobby->RecvType(jproto::JOIN_ROOM_NOTIFY);
        if (!join) {
          if (gStop) break;
          std::fprintf(stderr, "bot %zu: no room\n", k);
          return 1;
        }
        const auto j = join->As<jproto::JoinRoomNotify>();
        bots[k].room = j.roomuid();
        bots[k].relay = std::make_unique<RelayTestClient>(front.ready["relay"], nullptr, frontHost.ip.c_str());
        bots[k].relay->Write(RelayTestClient::JoinBlock(j.token(), j.roomuid()));
        bots[k].stream.clear();
        bots[k].unjoined = false;
        bots[k].last = {};
      }
    }
    if (gStop) break;
    // Every bot reads its slot byte and kFrames + 10 frames, measuring the spacing as they come.
    const size_t want = 1 + 2 * (kFrames + 10);
    for (;;) {
      std::vector<pollfd> fds;
      std::vector<size_t> who;
      for (size_t k = 0; k < bots.size(); ++k) {
        if (bots[k].stream.size() < want) {
          fds.push_back({bots[k].relay->Fd(), POLLIN, 0});
          who.push_back(k);
        }
      }
      if (fds.empty()) break;
      const int ready = ::poll(fds.data(), fds.size(), 5000);
      if (ready < 0 && errno == EINTR) {
        if (gStop) break;
        continue;
      }
      if (ready <= 0) {
        // A room whose other player failed to join waits for that slot before its clock starts
        // (relay.start_after_first_admission_ms): part of that failed join, not a lost frame.
        for (size_t k : who) {
          if (!bots[k ^ 1].unjoined) {
            ++faults;
            ++lost;
            std::fprintf(stderr, "room %u: no frames for 5 s\n", bots[k].room);
          }
          bots[k].stream.resize(want);
        }
        break;
      }
      for (size_t f = 0; f < fds.size(); ++f) {
        if (!(fds[f].revents & (POLLIN | POLLHUP))) continue;
        Bot& b = bots[who[f]];
        uint8_t buf[512];
        const ssize_t n = ::recv(fds[f].fd, buf, std::min(sizeof buf, want - b.stream.size()), 0);
        if (n <= 0) {
          ++faults;
          b.unjoined = b.stream.empty();
          ++(b.unjoined ? unjoined : lost);
          std::fprintf(stderr, "room %u: a player's relay connection closed after %zu bytes\n", b.room,
                       b.stream.size());
          b.stream.resize(want);
          continue;
        }
        const auto now = Clock::now();
        if (b.last != Clock::time_point{} && b.stream.size() > 1)
          spacingsMs.push_back(std::chrono::duration<double, std::milli>(now - b.last).count());
        b.last = now;
        b.stream.insert(b.stream.end(), buf, buf + n);
      }
    }
    sample();
    for (size_t i = 0; i < bots.size(); i += 2) {
      // The slot byte differs; every frame after it must be the same for both.
      if (!bots[i].unjoined && !bots[i + 1].unjoined &&
          !std::equal(bots[i].stream.begin() + 1, bots[i].stream.end(), bots[i + 1].stream.begin() + 1)) {
        ++faults;
        ++differ;
        std::fprintf(stderr, "room %u: the two players' frames differ\n", bots[i].room);
      }
      for (size_t k = i; k < i + 2; ++k) {
        jproto::BattleEventReportRequest r;
        r.set_event(jproto::BATTLE_EVENT_TIME_OVER);
        r.set_playeridx(bots[k].stream.empty() ? 0 : bots[k].stream[0]);
        r.set_timeidx(kFrames);
        bots[k].lobby->Send(jproto::BATTLE_EVENT_REPORT_REQUEST, r);
      }
    }
    if (gStop) break;
    for (auto& b : bots) {
      if (!b.lobby->RecvType(jproto::BATTLE_END_NOTIFY) && !gStop) {
        ++faults;
        ++unended;
        std::fprintf(stderr, "room %u: no battle end\n", b.room);
      }
      b.relay.reset();
    }
    matches += rooms;
    if (Clock::now() - minuteStart >= std::chrono::minutes(1)) {
      report(false);
      minuteStart = Clock::now();
    }
  }
  if (!spacingsMs.empty() || matches == 0) report(true);
  bots.clear();
  for (auto& s : shards) s.child.reset();
  front.child.reset();
  // The servers' logs stay for a look when something went wrong.
  if (faults == 0) fs::remove_all(dir);
  else std::fprintf(stderr, "the servers' logs: %s\n", dir.c_str());
  return faults == 0 ? 0 : 1;
}
