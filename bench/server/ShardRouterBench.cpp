// The front's costs of routing. Router: one player's round trip (a byte out, the same byte
// back) through the RelayRouter to an echoing shard, against the same round trip straight to
// it, p50/p99 over loopback: the difference is what the router adds in both directions.
// Placement: ShardPlacer::Pick over 64 shards (spread and pack). Router CPU: the router
// thread's CPU time over wall time while N players' connections stream through it to a shard,
// 30 frames a second down to every player and 30 inputs a second up from every one.
//
//   build/bench/server/bp_bench_server_shards [--benchmark_filter=...]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/Log.h"
#include "net/wire/JoinBlock.h"
#include "server/front/RelayRouter.h"
#include "server/front/RoomDirectory.h"
#include "server/front/ShardPlacer.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

int Listen(uint16_t& port, int backlog = 64) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(fd, backlog);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return fd;
}

int Dial(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool ReadExact(int fd, uint8_t* out, size_t n) {
  size_t got = 0;
  while (got < n) {
    const ssize_t r = ::recv(fd, out + got, n - got, 0);
    if (r <= 0) return false;
    got += static_cast<size_t>(r);
  }
  return true;
}

// A shard that skips the PROXY header and the join block (when routed) and echoes every byte after.
class EchoShard {
 public:
  EchoShard() : fd_(Listen(port_)) {
    thread_ = std::thread([this] {
      for (;;) {
        int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        int one = 1;
        ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::thread([c] {
          uint8_t buf[256];
          for (;;) {
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            if (::send(c, buf, static_cast<size_t>(n), MSG_NOSIGNAL) != n) break;
          }
          ::close(c);
        }).detach();
      }
    });
  }
  ~EchoShard() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  uint16_t Port() const { return port_; }

 private:
  uint16_t port_ = 0;
  int fd_;
  std::thread thread_;
};

void RoundTrips(benchmark::State& state, bool routed) {
  Log::SetEcho(false);
  EchoShard shard;
  RoomDirectory directory(1);
  const uint32_t uid = *directory.Allocate({"echo", "127.0.0.1:" + std::to_string(shard.Port())});
  asio::io_context ctx;
  auto work = asio::make_work_guard(ctx);
  RelaySettings s;
  s.port = 0;
  RelayRouter router(ctx, s, directory, SteadyMs);
  const uint16_t routerPort = router.Listen();
  std::thread th([&] { ctx.run(); });

  const int fd = Dial(routed ? routerPort : shard.Port());
  const auto block = JoinBlock::Build(7, uid);
  ::send(fd, block.data(), block.size(), MSG_NOSIGNAL);
  // Routed, the echo sends back the header and the block the router wrote; direct, the block.
  std::vector<uint8_t> skip(routed ? 16 + 12 + block.size() : block.size());
  if (!ReadExact(fd, skip.data(), skip.size())) state.SkipWithError("no echo");
  std::vector<double> us;
  uint8_t b = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    ::send(fd, &b, 1, MSG_NOSIGNAL);
    uint8_t back = 0;
    if (!ReadExact(fd, &back, 1)) {
      state.SkipWithError("echo lost");
      break;
    }
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    ++b;
  }
  ::close(fd);
  router.Stop();
  work.reset();
  ctx.stop();
  th.join();
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters["p50_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[us.size() * 99 / 100];
  Log::SetEcho(true);
}

void BM_RoundTripDirect(benchmark::State& state) { RoundTrips(state, false); }
void BM_RoundTripViaRouter(benchmark::State& state) { RoundTrips(state, true); }
BENCHMARK(BM_RoundTripDirect)->Iterations(20000)->UseRealTime();
BENCHMARK(BM_RoundTripViaRouter)->Iterations(20000)->UseRealTime();

// Nonblocking sockets served by a few threads, each on its own epoll: every 1/30 s a thread
// writes `tickBytes` to each of its sockets; whatever arrives is read and counted. The shard's
// side and the players' side of the router CPU benchmark are one each.
class Streamers {
 public:
  Streamers(int threads, size_t tickBytes) : tick_(tickBytes, 0x5a) {
    for (int i = 0; i < threads; ++i) workers_.push_back(std::make_unique<Worker>());
    for (auto& w : workers_) w->ep = ::epoll_create1(0);
  }
  ~Streamers() {
    Stop();
    for (auto& w : workers_) {
      for (int fd : w->fds) ::close(fd);
      ::close(w->ep);
    }
  }
  void Add(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    Worker& w = *workers_[next_++ % workers_.size()];
    std::lock_guard<std::mutex> lock(w.mu);
    w.fds.push_back(fd);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    ::epoll_ctl(w.ep, EPOLL_CTL_ADD, fd, &ev);
  }
  void Start() {
    for (auto& w : workers_) w->thread = std::thread([this, &w = *w] { Run(w); });
  }
  void Stop() {
    stop_ = true;
    for (auto& w : workers_)
      if (w->thread.joinable()) w->thread.join();
  }
  int64_t Received() const { return received_.load(); }
  // Time between two reads of one socket that brought something, while Measure(true) holds;
  // read once the threads stopped.
  void Measure(bool on) { measuring_ = on; }
  std::vector<double> SpacingsMs() const {
    std::vector<double> all;
    for (const auto& w : workers_) all.insert(all.end(), w->spacingsMs.begin(), w->spacingsMs.end());
    std::sort(all.begin(), all.end());
    return all;
  }
  int64_t SendFailures() const { return sendFailures_.load(); }

 private:
  struct Worker {
    int ep = -1;
    std::mutex mu;
    std::vector<int> fds;
    std::thread thread;
    std::vector<Clock::time_point> lastRead;  // by descriptor
    std::vector<double> spacingsMs;
  };
  void Run(Worker& w) {
    const auto period = std::chrono::microseconds(33333);
    auto next = Clock::now() + period;
    epoll_event evs[256];
    uint8_t buf[4096];
    while (!stop_) {
      const auto now = Clock::now();
      if (now >= next) {
        std::lock_guard<std::mutex> lock(w.mu);
        if (!tick_.empty())
          for (int fd : w.fds)
            if (::send(fd, tick_.data(), tick_.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(tick_.size()))
              ++sendFailures_;
        next += period;
        continue;
      }
      const int waitMs =
          static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count()) + 1;
      const int n = ::epoll_wait(w.ep, evs, 256, waitMs);
      const auto woke = Clock::now();
      for (int i = 0; i < n; ++i) {
        const int fd = evs[i].data.fd;
        bool got = false;
        for (;;) {
          const ssize_t r = ::recv(fd, buf, sizeof buf, 0);
          if (r <= 0) break;
          received_ += r;
          got = true;
        }
        if (!got) continue;
        if (w.lastRead.size() <= static_cast<size_t>(fd)) w.lastRead.resize(static_cast<size_t>(fd) + 1);
        auto& last = w.lastRead[static_cast<size_t>(fd)];
        if (measuring_ && last != Clock::time_point{})
          w.spacingsMs.push_back(std::chrono::duration<double, std::milli>(woke - last).count());
        last = woke;
      }
    }
  }
  std::vector<uint8_t> tick_;
  std::vector<std::unique_ptr<Worker>> workers_;
  size_t next_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<bool> measuring_{false};
  std::atomic<int64_t> received_{0};
  std::atomic<int64_t> sendFailures_{0};
};

double ThreadCpuSeconds(std::thread& t) {
  clockid_t id;
  pthread_getcpuclockid(t.native_handle(), &id);
  timespec ts{};
  clock_gettime(id, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Players in rooms of 16 on one shard, through the router: the shard writes a 16-byte frame to
// each connection 30 times a second; each player writes a 4-byte input 30 times a second (every
// player acting every frame: the most the router carries for a room) or never (the second
// argument 0: frames only).
void BM_RouterCpu(benchmark::State& state) {
  Log::SetEcho(false);
  const int players = static_cast<int>(state.range(0));
  const bool inputs = state.range(1) != 0;
  constexpr size_t kFrameBytes = 16;
  const size_t kInputBytes = inputs ? 4 : 0;
  constexpr double kSeconds = 10;
  rlimit lim{};
  ::getrlimit(RLIMIT_NOFILE, &lim);
  lim.rlim_cur = lim.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &lim);
  if (lim.rlim_cur < static_cast<rlim_t>(4 * players + 64)) {
    state.SkipWithError("too few descriptors (4 a player)");
    return;
  }
  for (auto _ : state) {
    uint16_t shardPort = 0;
    const int shardListen = Listen(shardPort, 4096);
    RoomDirectory directory(1);
    std::vector<uint32_t> uids;
    for (int r = 0; r < (players + 15) / 16; ++r)
      uids.push_back(*directory.Allocate({"cpu", "127.0.0.1:" + std::to_string(shardPort)}));
    asio::io_context ctx;
    auto work = asio::make_work_guard(ctx);
    RelaySettings s;
    s.port = 0;
    s.maxConnections = 4 * players + 64;
    s.maxPerAddress = 4 * players + 64;
    RelayRouter router(ctx, s, directory, SteadyMs);
    const uint16_t routerPort = router.Listen();
    std::thread routerThread([&] { ctx.run(); });

    Streamers shardSide(4, kFrameBytes), playerSide(4, kInputBytes);
    std::atomic<int> accepted{0};
    std::thread acceptor([&] {
      while (accepted < players) {
        const int c = ::accept(shardListen, nullptr, nullptr);
        if (c < 0) return;
        int one = 1;
        ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        shardSide.Add(c);
        ++accepted;
      }
    });
    bool ok = true;
    for (int i = 0; i < players && ok; ++i) {
      const int fd = Dial(routerPort);
      if (fd < 0) {
        ok = false;
        break;
      }
      const auto block = JoinBlock::Build(i, uids[static_cast<size_t>(i / 16)]);
      ::send(fd, block.data(), block.size(), MSG_NOSIGNAL);
      playerSide.Add(fd);
    }
    for (int i = 0; i < 500 && accepted < players; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!ok || accepted < players) {
      state.SkipWithError("not every player reached the shard");
      ::shutdown(shardListen, SHUT_RDWR);
    } else {
      shardSide.Start();
      playerSide.Start();
      std::this_thread::sleep_for(std::chrono::seconds(1));
      const double cpu0 = ThreadCpuSeconds(routerThread);
      const int64_t down0 = playerSide.Received(), up0 = shardSide.Received();
      const auto t0 = Clock::now();
      playerSide.Measure(true);
      std::this_thread::sleep_for(std::chrono::duration<double>(kSeconds));
      playerSide.Measure(false);
      const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
      const double cpu = ThreadCpuSeconds(routerThread) - cpu0;
      const double down = static_cast<double>(playerSide.Received() - down0);
      const double up = static_cast<double>(shardSide.Received() - up0);
      state.counters["router_cpu_pct"] = 100 * cpu / wall;
      state.counters["pct_per_1000"] = 100 * cpu / wall * 1000 / players;
      // Delivered against sent: 1.0 when the router kept up in both directions.
      state.counters["down_delivered"] = down / (wall * 30 * players * kFrameBytes);
      if (inputs) state.counters["up_delivered"] = up / (wall * 30 * players * static_cast<double>(kInputBytes));
      state.counters["send_failures"] = static_cast<double>(shardSide.SendFailures() + playerSide.SendFailures());
    }
    acceptor.join();
    playerSide.Stop();
    shardSide.Stop();
    // How evenly frames reached the players (33.3 ms when nothing queued anywhere).
    const auto spacings = playerSide.SpacingsMs();
    if (!spacings.empty()) {
      state.counters["spacing_p99_ms"] = spacings[spacings.size() * 99 / 100];
      state.counters["spacing_max_ms"] = spacings.back();
    }
    router.Stop();
    work.reset();
    ctx.stop();
    routerThread.join();
    ::close(shardListen);
  }
  Log::SetEcho(true);
}
BENCHMARK(BM_RouterCpu)
    ->ArgNames({"players", "inputs"})
    ->Args({250, 1})
    ->Args({1000, 1})
    ->Args({2000, 1})
    ->Args({4000, 1})
    ->Args({1000, 0})
    ->Args({4000, 0})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

void BM_Placement64Shards(benchmark::State& state) {
  std::vector<ShardPlacer::Shard> shards;
  for (int i = 0; i < 64; ++i) {
    ShardPlacer::Shard s;
    s.id = "shard-" + std::to_string(i);
    s.rooms = (i * 37) % 200;
    s.capacity = 256;
    s.cpuPermille = (i * 53) % 900;
    s.reportMs = 1000 - (i % 3) * 1000;
    shards.push_back(s);
  }
  const auto mode = state.range(0) == 0 ? ShardPlacer::Mode::Spread : ShardPlacer::Mode::Pack;
  for (auto _ : state) benchmark::DoNotOptimize(ShardPlacer::Pick(shards, 1500, mode));
  state.SetLabel(state.range(0) == 0 ? "spread" : "pack");
}
BENCHMARK(BM_Placement64Shards)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
