// Relay fan-out: R rooms of P clients, all in this process over loopback, the relay with the
// real clock. Every client joins, then reads frames; once each room has run half a second, a
// three-second window counts the frames delivered, the spacing between one client's
// consecutive frames (its 50th and 99th percentile; 33.3 ms is the ideal) and the CPU time of
// the relay's threads over wall time. Each client also sends an action byte every 100 ms, so
// the input path is loaded too. Four threads play the clients.
//
// BM_RelayFanOut: the grid on one relay event loop (relay.threads 1), nothing pinned.
// BM_RelayFanOutLoops: 256 rooms x 16 on relay.threads = 1, 2, 4, 8 loops; pinned:1 puts loop
// i on core i and the four client threads on cores 9-12 (all within 0-12, off the timing
// cores); pinned:0 leaves every thread to the scheduler.
//
//   build/bench/server/bp_bench_server_relay [--benchmark_filter=...]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <benchmark/benchmark.h>

#include "base/Log.h"
#include "bench/server/FanoutClients.h"
#include "net/wire/proto/RoomDataType.pb.h"
#include "server/relay/RelayServer.h"

namespace {

using Clock = FanoutClients::Clock;

constexpr auto kWarmUp = std::chrono::milliseconds(500);
constexpr auto kWindow = std::chrono::seconds(3);
constexpr size_t kReaders = 4;

class FanOut {
 public:
  // `pinned`: relay loop i on core i, the readers on cores 9-12.
  FanOut(int rooms, int players, int threads, bool pinned)
      : rooms(rooms),
        players(players),
        clients(kReaders, pinned ? std::vector<int>{9, 10, 11, 12} : std::vector<int>{}) {
    Log::SetEcho(false);
    RelaySettings s;
    s.port = 0;
    s.maxConnections = 1 << 20;
    s.maxPerAddress = 1 << 20;
    s.threads = threads;
    server = std::make_unique<RelayServer>(relayCtx, s, nullptr, nullptr, FanoutClients::SteadyMs);
    port = server->Listen();
    relayThread = std::thread([this] { relayCtx.run(); });
    lobbyThread = std::thread([this] { lobbyCtx.run(); });
    if (pinned) {
      for (int i = 0; i < server->LoopCount(); ++i) {
        std::promise<void> done;
        asio::post(server->LoopContext(i), [i, &done] {
          FanoutClients::PinTo(i);
          done.set_value();
        });
        done.get_future().wait();
      }
    }
  }
  ~FanOut() {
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

  // Opens the rooms and joins every client.
  void Join() {
    for (int r = 0; r < rooms; ++r) {
      jproto::JoinRequestOperate req;
      jproto::RoomInfoNotify info;
      for (int p = 0; p < players; ++p) req.add_playeruidlist(std::to_string(p));
      info.set_matchtimemax(120);
      std::promise<jproto::JoinResponseOperate> answer;
      server->OpenRoom(req, info, [&](const jproto::JoinResponseOperate& a) { answer.set_value(a); });
      clients.Join(port, answer.get_future().get(), players);
    }
  }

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
  FanoutClients clients;
};

void Measure(benchmark::State& state, int rooms, int players, int threads, bool pinned) {
  FanOut f(rooms, players, threads, pinned);
  f.Join();
  if (!f.clients.Start(std::chrono::seconds(20), kWarmUp)) {
    state.SkipWithError("not every client got frames");
    return;
  }
  const auto start = Clock::now();
  const std::vector<int64_t> cpuStart = f.server->LoopCpuNs();
  f.clients.Pump(start + kWindow, true);
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  const std::vector<int64_t> cpuEnd = f.server->LoopCpuNs();
  std::vector<double> loopPct;
  for (size_t i = 0; i < cpuEnd.size(); ++i)
    loopPct.push_back(100.0 * static_cast<double>(cpuEnd[i] - cpuStart[i]) * 1e-9 / wall);

  state.counters["clients"] = static_cast<double>(rooms * players);
  std::vector<double> spacing = f.clients.Spacing();
  state.counters["frames_per_s"] = static_cast<double>(f.clients.Delivered()) / wall;
  state.counters["ideal_per_s"] = static_cast<double>(rooms * players) * 30.0;
  state.counters["p50_ms"] = FanoutClients::Percentile(spacing, 0.50);
  state.counters["p99_ms"] = FanoutClients::Percentile(spacing, 0.99);
  state.counters["reader_cpu_max_pct"] = 100.0 * f.clients.ReaderCpuMaxSeconds() / wall;
  if (loopPct.size() == 1) {
    state.counters["relay_cpu_pct"] = loopPct[0];
  } else {
    state.counters["loop_cpu_max_pct"] = *std::max_element(loopPct.begin(), loopPct.end());
    state.counters["loop_cpu_min_pct"] = *std::min_element(loopPct.begin(), loopPct.end());
    state.counters["relay_cpu_sum_pct"] = std::accumulate(loopPct.begin(), loopPct.end(), 0.0);
  }
}

void BM_RelayFanOut(benchmark::State& state) {
  for (auto _ : state) Measure(state, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 1, false);
}

void BM_RelayFanOutLoops(benchmark::State& state) {
  for (auto _ : state) {
    Measure(state, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), static_cast<int>(state.range(2)),
            state.range(3) != 0);
  }
}

// One iteration already holds set-up, warm-up, window and teardown, so the reported time covers
// them all; the results are in the counters.
BENCHMARK(BM_RelayFanOut)
    ->ArgNames({"rooms", "players"})
    ->ArgsProduct({{1, 16, 64, 256}, {2, 4, 8, 16}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_RelayFanOutLoops)
    ->ArgNames({"rooms", "players", "threads", "pinned"})
    ->ArgsProduct({{256}, {16}, {1, 2, 4, 8}, {1, 0}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
