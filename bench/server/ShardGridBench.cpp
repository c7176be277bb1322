// The relay's fan-out grid (R rooms of P clients, as bp_bench_server_relay) on four shards
// behind the front's RelayRouter, all in this process over loopback with the real clock:
// every client dials the router, which reads its join block and splices it to the room's shard
// (PROXY header first). Rooms go to the shards in turn, each shard a RelayServer with one
// event loop on a thread of its own; the router runs on `threads` event loops (router.threads:
// its own context and threads-1 more), as a front does. After the warm-up, a three-second
// window counts the frames delivered, one client's frame spacing (p50/p99; 33.3 ms ideal), the
// busiest router loop's CPU and the busiest shard's. Shards pinned to cores 0-3, the router's
// loops to cores 4-7, the four client threads to cores 9-12.
//
//   build/bench/server/bp_bench_server_grid [--benchmark_filter=...]
#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <benchmark/benchmark.h>
#include <pthread.h>

#include "base/Log.h"
#include "bench/server/FanoutClients.h"
#include "net/wire/proto/RoomDataType.pb.h"
#include "server/front/RelayRouter.h"
#include "server/front/RoomDirectory.h"
#include "server/relay/RelayServer.h"

namespace {

using Clock = FanoutClients::Clock;

constexpr int kShards = 4;
constexpr auto kWarmUp = std::chrono::milliseconds(500);
constexpr auto kWindow = std::chrono::seconds(3);

// Runs `fn` on `ctx` and waits for it.
template <typename Fn>
void On(asio::io_context& ctx, Fn fn) {
  std::promise<void> done;
  asio::post(ctx, [&] {
    fn();
    done.set_value();
  });
  done.get_future().wait();
}

struct Router {
  asio::io_context ctx;
  asio::executor_work_guard<asio::io_context::executor_type> work{ctx.get_executor()};
  std::unique_ptr<RelayRouter> router;
  std::thread thread;
  uint16_t port = 0;
  std::vector<pthread_t> loopThreads;  // each loop's thread, the first this one's
};

struct Shard {
  asio::io_context ctx;
  asio::executor_work_guard<asio::io_context::executor_type> work{ctx.get_executor()};
  std::unique_ptr<RelayServer> relay;
  std::thread thread;
  uint16_t port = 0;
};

class Grid {
 public:
  Grid(int rooms, int players, int routerThreads) : rooms(rooms), players(players), clients(4, {9, 10, 11, 12}) {
    Log::SetEcho(false);
    for (int i = 0; i < kShards; ++i) {
      auto sh = std::make_unique<Shard>();
      RelaySettings s;
      s.port = 0;
      s.maxConnections = 1 << 20;
      s.maxPerAddress = 1 << 20;
      s.trustedRouters = "127.0.0.1";
      s.threads = 1;
      sh->relay = std::make_unique<RelayServer>(sh->ctx, s, nullptr, nullptr, FanoutClients::SteadyMs);
      sh->port = sh->relay->Listen();
      sh->thread = std::thread([s = sh.get(), i] {
        FanoutClients::PinTo(i);
        s->ctx.run();
      });
      shards.push_back(std::move(sh));
    }
    RelaySettings r;
    r.port = 0;
    r.maxConnections = 1 << 20;
    r.maxPerAddress = 1 << 20;
    router.router = std::make_unique<RelayRouter>(router.ctx, r, directory, FanoutClients::SteadyMs, routerThreads);
    router.port = router.router->Listen();
    router.thread = std::thread([x = &router] { x->ctx.run(); });
    // Each loop pins its own thread and says which it is.
    for (int i = 0; i < router.router->LoopCount(); ++i) {
      On(router.router->LoopContext(i), [&, i] {
        FanoutClients::PinTo(kShards + i);
        router.loopThreads.push_back(pthread_self());
      });
    }
  }
  ~Grid() {
    router.router->Stop();
    On(router.ctx, [] {});
    router.work.reset();
    router.ctx.stop();
    router.thread.join();
    router.router->StopLoops();
    router.router.reset();
    for (auto& sh : shards) {
      sh->relay->Stop();
      On(sh->ctx, [] {});
      sh->work.reset();
      sh->ctx.stop();
      sh->thread.join();
      sh->relay.reset();
    }
    Log::SetEcho(true);
  }

  // Places the rooms on the shards in turn, as the front would, and joins every client through
  // the router.
  bool Join() {
    for (int r = 0; r < rooms; ++r) {
      Shard& sh = *shards[static_cast<size_t>(r % kShards)];
      const auto uid = directory.Allocate({"s" + std::to_string(r % kShards), "127.0.0.1:" + std::to_string(sh.port)});
      if (!uid) return false;
      jproto::JoinResponseOperate slots;
      for (int p = 0; p < players; ++p) {
        auto* d = slots.add_datas();
        d->set_roomuid(*uid);
        d->set_playeridx(static_cast<uint32_t>(p));
        d->set_token(1000 + p);
        d->set_playeruid(std::to_string(p));
      }
      jproto::RoomInfoNotify info;
      info.set_matchtimemax(120);
      bool ok = false;
      On(sh.ctx, [&] { ok = sh.relay->OpenPlacedRoom(slots, info); });
      if (!ok) return false;
      clients.Join(router.port, slots, players);
    }
    return true;
  }

  const int rooms;
  const int players;
  FanoutClients clients;
  std::vector<std::unique_ptr<Shard>> shards;
  RoomDirectory directory{1};
  Router router;
};

void BM_ShardGrid(benchmark::State& state) {
  const int rooms = static_cast<int>(state.range(0));
  const int players = static_cast<int>(state.range(1));
  const int threads = static_cast<int>(state.range(2));
  for (auto _ : state) {
    Grid g(rooms, players, threads);
    if (!g.Join()) {
      state.SkipWithError("a room could not be placed");
      return;
    }
    if (!g.clients.Start(std::chrono::seconds(20), kWarmUp)) {
      state.SkipWithError("not every client got frames");
      return;
    }
    const auto start = Clock::now();
    std::vector<double> routerStart;
    for (pthread_t t : g.router.loopThreads) routerStart.push_back(FanoutClients::ThreadCpuSeconds(t));
    std::vector<double> shardStart;
    for (auto& sh : g.shards) shardStart.push_back(FanoutClients::ThreadCpuSeconds(sh->thread.native_handle()));
    g.clients.Pump(start + kWindow, true);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    double routerCpu = 0, routerCpuMin = 1e9;  // the busiest router loop's, and the idlest's
    for (size_t i = 0; i < g.router.loopThreads.size(); ++i) {
      const double cpu = FanoutClients::ThreadCpuSeconds(g.router.loopThreads[i]) - routerStart[i];
      routerCpu = std::max(routerCpu, cpu);
      routerCpuMin = std::min(routerCpuMin, cpu);
    }
    double shardMax = 0;
    for (size_t i = 0; i < g.shards.size(); ++i) {
      shardMax =
          std::max(shardMax, FanoutClients::ThreadCpuSeconds(g.shards[i]->thread.native_handle()) - shardStart[i]);
    }

    std::vector<double> spacing = g.clients.Spacing();
    state.counters["clients"] = static_cast<double>(rooms * players);
    state.counters["frames_per_s"] = static_cast<double>(g.clients.Delivered()) / wall;
    state.counters["ideal_per_s"] = static_cast<double>(rooms * players) * 30.0;
    state.counters["p50_ms"] = FanoutClients::Percentile(spacing, 0.50);
    state.counters["p99_ms"] = FanoutClients::Percentile(spacing, 0.99);
    state.counters["reader_cpu_max_pct"] = 100.0 * g.clients.ReaderCpuMaxSeconds() / wall;
    state.counters["router_loop_cpu_max_pct"] = 100.0 * routerCpu / wall;
    state.counters["router_loop_cpu_min_pct"] = 100.0 * routerCpuMin / wall;
    state.counters["shard_cpu_max_pct"] = 100.0 * shardMax / wall;
  }
}

BENCHMARK(BM_ShardGrid)
    ->ArgNames({"rooms", "players", "threads"})
    ->ArgsProduct({{1, 16, 64, 256}, {2, 4, 8, 16}, {1, 2, 4}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
