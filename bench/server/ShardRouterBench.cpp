// The front's costs of routing. Router: one player's round trip (a byte out, the same byte
// back) through the RelayRouter to an echoing shard, against the same round trip straight to
// it, p50/p99 over loopback: the difference is what the router adds in both directions.
// Placement: ShardPlacer::Pick over 64 shards (spread and pack).
//
//   build/bench/server/bp_bench_server_shards [--benchmark_filter=...]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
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

int Listen(uint16_t& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(fd, 64);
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
