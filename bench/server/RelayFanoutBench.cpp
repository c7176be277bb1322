// Relay fan-out: R rooms of P clients, all in this process over loopback, the relay on its
// own thread with the real clock. Every client joins, then reads frames; once each room has
// run half a second, a three-second window counts the frames delivered, the spacing between
// one client's consecutive frames (its 50th and 99th percentile; 33.3 ms is the ideal) and the
// CPU time of the relay thread over wall time. Each client also sends an action byte every
// 100 ms, so the input path is loaded too. Four threads play the clients.
//
//   build/bench/server/bp_bench_server_relay [--benchmark_filter=...]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/Log.h"
#include "net/wire/JoinBlock.h"
#include "net/wire/proto/RoomDataType.pb.h"
#include "server/relay/RelayServer.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kWarmUp = std::chrono::milliseconds(500);
constexpr auto kWindow = std::chrono::seconds(3);
constexpr auto kSendEvery = std::chrono::milliseconds(100);
// The clients are read by this many threads, so that reading them is not what the figures
// measure.
constexpr size_t kReaders = 4;

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

double ThreadCpuSeconds(pthread_t th) {
  clockid_t id;
  if (pthread_getcpuclockid(th, &id) != 0) return 0;
  timespec ts{};
  clock_gettime(id, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void RaiseDescriptorLimit() {
  rlimit r{};
  if (getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur < r.rlim_max) {
    r.rlim_cur = r.rlim_max;
    setrlimit(RLIMIT_NOFILE, &r);
  }
}

struct Client {
  int fd = -1;
  int frameSize = 0;
  bool gotSlot = false;
  size_t partial = 0;  // bytes of the frame in progress
  int64_t frames = 0;
  Clock::time_point lastFrame{};
};

class FanOut {
 public:
  FanOut(int rooms, int players) : rooms(rooms), players(players) {
    Log::SetEcho(false);
    RaiseDescriptorLimit();
    RelaySettings s;
    s.port = 0;
    s.maxConnections = 1 << 20;
    s.maxPerAddress = 1 << 20;
    server = std::make_unique<RelayServer>(relayCtx, s, nullptr, nullptr, SteadyMs);
    port = server->Listen();
    relayThread = std::thread([this] { relayCtx.run(); });
    lobbyThread = std::thread([this] { lobbyCtx.run(); });
  }
  ~FanOut() {
    for (auto& sh : shards) {
      for (auto& c : sh.clients) ::close(c.fd);
      ::close(sh.epfd);
    }
    server->Stop();
    std::promise<void> done;
    asio::post(relayCtx, [&] { done.set_value(); });
    done.get_future().wait();
    relayWork.reset();
    lobbyWork.reset();
    relayCtx.stop();
    lobbyCtx.stop();
    relayThread.join();
    lobbyThread.join();
    server.reset();
    Log::SetEcho(true);
  }

  // Opens the rooms and joins every client; the clients are dealt to the reader threads.
  void Join() {
    std::vector<jproto::JoinResponseOperate> answers;
    for (int r = 0; r < rooms; ++r) {
      jproto::JoinRequestOperate req;
      jproto::RoomInfoNotify info;
      for (int p = 0; p < players; ++p) req.add_playeruidlist(std::to_string(p));
      info.set_matchtimemax(120);
      std::promise<jproto::JoinResponseOperate> answer;
      server->OpenRoom(req, info, [&](const jproto::JoinResponseOperate& a) { answer.set_value(a); });
      answers.push_back(answer.get_future().get());
    }
    shards.resize(kReaders);
    for (auto& sh : shards) sh.epfd = epoll_create1(EPOLL_CLOEXEC);
    size_t next = 0;
    for (const auto& a : answers) {
      for (const auto& d : a.datas()) {
        Client c;
        c.frameSize = players;
        c.fd = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(port);
        if (::connect(c.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
          throw std::runtime_error("connect failed");
        }
        const auto block = JoinBlock::Build(d.token(), d.roomuid());
        ::send(c.fd, block.data(), block.size(), MSG_NOSIGNAL);
        Shard& sh = shards[next++ % shards.size()];
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = sh.clients.size();
        epoll_ctl(sh.epfd, EPOLL_CTL_ADD, c.fd, &ev);
        sh.clients.push_back(c);
      }
    }
  }

  // Every reader thread reads its clients until `until`, sending an action byte per client
  // every 100 ms. Spacing samples are kept only while `record` is set.
  void Pump(Clock::time_point until, bool record) {
    std::vector<std::thread> readers;
    for (auto& sh : shards) readers.emplace_back([&sh, until, record] { sh.Pump(until, record); });
    for (auto& t : readers) t.join();
  }

  bool AllHaveFrames() const {
    for (const auto& sh : shards) {
      for (const auto& c : sh.clients) {
        if (c.frames == 0) return false;
      }
    }
    return true;
  }
  int64_t Delivered() const {
    int64_t n = 0;
    for (const auto& sh : shards) n += sh.delivered;
    return n;
  }
  std::vector<double> Spacing() const {
    std::vector<double> all;
    for (const auto& sh : shards) all.insert(all.end(), sh.spacingMs.begin(), sh.spacingMs.end());
    return all;
  }

  struct Shard {
    int epfd = -1;
    std::vector<Client> clients;
    Clock::time_point nextSend{};
    int sendCount = 0;
    int64_t delivered = 0;
    std::vector<double> spacingMs;

    void Pump(Clock::time_point until, bool record) {
      std::vector<epoll_event> evs(1024);
      std::vector<uint8_t> buf(65536);
      while (Clock::now() < until) {
        if (Clock::now() >= nextSend) {
          nextSend = Clock::now() + kSendEvery;
          const uint8_t action = static_cast<uint8_t>(sendCount++ & 0x1f);
          for (auto& c : clients) ::send(c.fd, &action, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        const int n = epoll_wait(epfd, evs.data(), static_cast<int>(evs.size()), 5);
        const auto now = Clock::now();
        for (int i = 0; i < n; ++i) {
          Client& c = clients[evs[static_cast<size_t>(i)].data.u64];
          const ssize_t got = ::recv(c.fd, buf.data(), buf.size(), MSG_DONTWAIT);
          if (got <= 0) continue;
          size_t bytes = static_cast<size_t>(got);
          if (!c.gotSlot) {
            c.gotSlot = true;
            --bytes;
          }
          c.partial += bytes;
          while (c.partial >= static_cast<size_t>(c.frameSize)) {
            c.partial -= static_cast<size_t>(c.frameSize);
            if (record) {
              ++delivered;
              if (c.frames > 0) {
                spacingMs.push_back(std::chrono::duration<double, std::milli>(now - c.lastFrame).count());
              }
            }
            ++c.frames;
            c.lastFrame = now;
          }
        }
      }
    }
  };

  asio::io_context relayCtx;
  asio::io_context lobbyCtx;
  asio::executor_work_guard<asio::io_context::executor_type> relayWork{relayCtx.get_executor()};
  asio::executor_work_guard<asio::io_context::executor_type> lobbyWork{lobbyCtx.get_executor()};
  std::thread relayThread;
  std::thread lobbyThread;
  std::unique_ptr<RelayServer> server;
  uint16_t port = 0;
  const int rooms;
  const int players;
  std::vector<Shard> shards;
};

double Percentile(std::vector<double>& v, double q) {
  if (v.empty()) return 0;
  const size_t k = std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())));
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
  return v[k];
}

void BM_RelayFanOut(benchmark::State& state) {
  const int rooms = static_cast<int>(state.range(0));
  const int players = static_cast<int>(state.range(1));
  for (auto _ : state) {
    FanOut f(rooms, players);
    f.Join();
    const auto joinLimit = Clock::now() + std::chrono::seconds(20);
    while (!f.AllHaveFrames() && Clock::now() < joinLimit) f.Pump(Clock::now() + std::chrono::milliseconds(50), false);
    if (!f.AllHaveFrames()) {
      state.SkipWithError("not every client got frames");
      return;
    }
    f.Pump(Clock::now() + kWarmUp, false);
    const auto start = Clock::now();
    const double cpuStart = ThreadCpuSeconds(f.relayThread.native_handle());
    f.Pump(start + kWindow, true);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = ThreadCpuSeconds(f.relayThread.native_handle()) - cpuStart;

    state.counters["clients"] = static_cast<double>(rooms * players);
    std::vector<double> spacing = f.Spacing();
    state.counters["frames_per_s"] = static_cast<double>(f.Delivered()) / wall;
    state.counters["ideal_per_s"] = static_cast<double>(rooms * players) * 30.0;
    state.counters["p50_ms"] = Percentile(spacing, 0.50);
    state.counters["p99_ms"] = Percentile(spacing, 0.99);
    state.counters["relay_cpu_pct"] = 100.0 * cpu / wall;
  }
}

BENCHMARK(BM_RelayFanOut)
    ->ArgNames({"rooms", "players"})
    ->ArgsProduct({{1, 16, 64, 256}, {2, 4, 8, 16}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
