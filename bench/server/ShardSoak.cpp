// The shards' soak: a front and three shards as processes (the built boxparty-server), bots in
// rooms of two playing match after match through the front's router. Checks, per match, that
// both players of a room received the same frames with none missing (the frame count covers
// the time played); per minute it prints the p99 spacing between a client's frames and each
// process's resident memory and open descriptors, which must stay flat.
//
//   build/bench/server/bp_soak_shards --server build/server/boxparty-server [--seconds 3600] [--rooms 6]
//
// Delay and loss (vde wirefilter, nftables drops in a namespace) are left to the machine it
// runs on; here it runs on plain loopback.
#include <algorithm>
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

struct Proc {
  std::unique_ptr<ChildProcess> child;
  nlohmann::json ready;
  std::string name;
};

bool Start(Proc& p, const std::string& bin, const fs::path& dir, const std::string& name,
           std::vector<std::string> args) {
  p.name = name;
  std::vector<std::string> argv{bin, "--data-dir", (dir / name).string(), "--ready-file",
                                (dir / (name + ".json")).string()};
  argv.insert(argv.end(), args.begin(), args.end());
  p.child = std::make_unique<ChildProcess>(
      argv, std::map<std::string, std::string>{{"BOXPARTY_CONTROL_SECRET", "soak"}}, (dir / (name + ".log")).string());
  for (int i = 0; i < 400; ++i) {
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
  int slot = -1;
  std::vector<uint8_t> stream;
  Clock::time_point last{};
};

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  std::string bin;
  int seconds = 3600, rooms = 6;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--server") bin = argv[i + 1];
    else if (a == "--seconds") seconds = std::atoi(argv[i + 1]);
    else if (a == "--rooms") rooms = std::atoi(argv[i + 1]);
  }
  if (bin.empty()) {
    std::fprintf(stderr, "usage: bp_soak_shards --server BIN [--seconds N] [--rooms N]\n");
    return 2;
  }
  const fs::path dir = fs::temp_directory_path() / ("bp-soak-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  Proc front;
  std::vector<Proc> shards(3);
  if (!Start(front, bin, dir, "front", {"--role", "front",
                                        "--set",  "lobby.port=0",
                                        "--set",  "relay.port=0",
                                        "--set",  "ping.port=0",
                                        "--set",  "http.port=0",
                                        "--set",  "control.port=0",
                                        "--set",  "auth.strength=min",
                                        "--set",  "rooms.max_players=2",
                                        "--set",  "rooms.fill_seconds=60",
                                        "--set",  "rooms.match_seconds=" + std::to_string(kMatchSeconds),
                                        "--set",  "lobby.max_per_address=100000",
                                        "--set",  "relay.max_per_address=100000"})) {
    std::fprintf(stderr, "the front did not start\n");
    return 1;
  }
  const std::string control = "127.0.0.1:" + std::to_string(front.ready["control"].get<int>());
  for (size_t i = 0; i < shards.size(); ++i) {
    if (!Start(shards[i], bin, dir, "shard" + std::to_string(i),
               {"--role", "shard", "--front", control, "--set", "relay.port=0", "--set", "http.port=0", "--set",
                "relay.trusted_routers=127.0.0.1", "--set", "relay.linger_seconds=1"})) {
      std::fprintf(stderr, "a shard did not start\n");
      return 1;
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));

  std::vector<Bot> bots(static_cast<size_t>(2 * rooms));
  for (size_t i = 0; i < bots.size(); ++i) {
    bots[i].lobby = std::make_unique<LobbyTestClient>(front.ready["lobby"]);
    jproto::LoginAuthRequest req;
    req.set_name("bot" + std::to_string(i));
    req.set_pwd("soak-" + std::to_string(i));
    bots[i].lobby->Send(jproto::LOGIN_AUTH_REQUEST, req);
    if (!bots[i].lobby->RecvType(jproto::LOGIN_RESULT_NOTIFY)) {
      std::fprintf(stderr, "bot %zu: no login\n", i);
      return 1;
    }
  }
  const auto start = Clock::now();
  auto minuteStart = start;
  std::vector<double> spacingsMs;
  long matches = 0, faults = 0;
  auto report = [&](bool last) {
    std::sort(spacingsMs.begin(), spacingsMs.end());
    const double p99 = spacingsMs.empty() ? 0 : spacingsMs[spacingsMs.size() * 99 / 100];
    std::printf("%6.0f s: %ld matches, %ld faults, p99 spacing %.1f ms",
                std::chrono::duration<double>(Clock::now() - start).count(), matches, faults, p99);
    for (Proc* p : {&front, &shards[0], &shards[1], &shards[2]})
      std::printf(" | %s rss %ld kB fds %ld", p->name.c_str(), ProcField(p->child->Pid(), "VmRSS:"),
                  OpenFds(p->child->Pid()));
    std::printf("%s\n", last ? " (end)" : "");
    std::fflush(stdout);
    spacingsMs.clear();
  };
  while (Clock::now() - start < std::chrono::seconds(seconds)) {
    // Pairs queue one after the other, so each pair is one room.
    for (size_t i = 0; i < bots.size(); i += 2) {
      for (size_t k = i; k < i + 2; ++k) bots[k].lobby->Send(jproto::JOIN_ROOM_RQUEST, jproto::JoinRoomRequest());
      for (size_t k = i; k < i + 2; ++k) {
        auto join = bots[k].lobby->RecvType(jproto::JOIN_ROOM_NOTIFY);
        if (!join) {
          std::fprintf(stderr, "bot %zu: no room\n", k);
          return 1;
        }
        const auto j = join->As<jproto::JoinRoomNotify>();
        bots[k].room = j.roomuid();
        bots[k].relay = std::make_unique<RelayTestClient>(front.ready["relay"]);
        bots[k].relay->Write(RelayTestClient::JoinBlock(j.token(), j.roomuid()));
        bots[k].stream.clear();
        bots[k].slot = -1;
        bots[k].last = {};
      }
    }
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
      if (::poll(fds.data(), fds.size(), 5000) <= 0) {
        ++faults;
        std::fprintf(stderr, "no frames for 5 s\n");
        break;
      }
      for (size_t f = 0; f < fds.size(); ++f) {
        if (!(fds[f].revents & (POLLIN | POLLHUP))) continue;
        Bot& b = bots[who[f]];
        uint8_t buf[512];
        const ssize_t n = ::recv(fds[f].fd, buf, std::min(sizeof buf, want - b.stream.size()), 0);
        if (n <= 0) {
          ++faults;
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
    for (size_t i = 0; i < bots.size(); i += 2) {
      // The slot byte differs; every frame after it must be the same for both.
      if (!std::equal(bots[i].stream.begin() + 1, bots[i].stream.end(), bots[i + 1].stream.begin() + 1)) {
        ++faults;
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
    for (auto& b : bots) {
      if (!b.lobby->RecvType(jproto::BATTLE_END_NOTIFY)) ++faults;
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
  fs::remove_all(dir);
  return faults == 0 ? 0 : 1;
}
