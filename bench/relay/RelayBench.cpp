// How long one action byte takes from Relay::Send to the relay's socket (median and 99th
// percentile), and how many frames per second a catch-up run steps with a trivial callback.
#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/Log.h"
#include "base/MainThreadQueue.h"
#include "relay/Relay.h"
#include "tests/relay/ScriptedSocket.h"
#include "tests/relay/TestRelayServer.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

void BM_SendToArrival(benchmark::State& state) {
  Log::SetEcho(false);
  TestRelayServer server;
  MainThreadQueue root;
  RelayHooks hooks;
  // The hook holds root by reference, so root is declared before relay and outlives it.
  hooks.pushMainThreadFunc = [&root](std::function<void()> f) { root.Post(std::move(f)); };
  Relay relay(false, hooks);
  const Bytes join = {0, 0, 0, 0};
  relay.Init(
      "127.0.0.1", server.Port(), 1, 2, [](Bytes) {}, join);
  // Takes the four join bytes off the stream first, so that each later one-byte read returns an
  // action byte.
  if (!server.Accept() || server.ReadExactly(join.size()) != join) {
    state.SkipWithError("relay did not connect");
    return;
  }
  std::vector<double> micros;
  uint8_t b = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    // The value wraps from 255 to 0, which does no harm because only the count of bytes read is
    // checked.
    relay.Send({++b});
    Bytes got = server.ReadExactly(1);
    const auto t1 = Clock::now();
    if (got.size() != 1) {
      state.SkipWithError("byte lost");
      break;
    }
    micros.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  relay.Destory();
  // With no samples, the indexing below would read past an empty vector.
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  state.counters["median_us"] = micros[micros.size() / 2];
  // With all 3000 samples the median is element 1500 and this one is 3000 * 99 / 100 = 2970.
  state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
  Log::SetEcho(true);
}
BENCHMARK(BM_SendToArrival)->Iterations(3000)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_CatchUpRun(benchmark::State& state) {
  Log::SetEcho(false);
  MainThreadQueue root;
  RelayHooks hooks;
  hooks.pushMainThreadFunc = [&root](std::function<void()> f) { root.Post(std::move(f)); };
  Relay relay(false, hooks);
  ScriptedSocket* socket = nullptr;
  relay.SetSocketFactory([&](const std::string&, int, const Bytes&) {
    auto s = std::make_unique<ScriptedSocket>();
    // The relay gets ownership, and this raw pointer stays behind to feed the socket, so it is
    // good only while the relay keeps that socket.
    socket = s.get();
    return s;
  });
  int64_t stepped = 0;
  uint8_t sum = 0;
  relay.Init("unused", 0, 1, 4,
             [&](Bytes f) {
               sum = static_cast<uint8_t>(sum + f[0]);
               ++stepped;
             },
             {});
  socket->Push({0});  // the slot byte
  const Bytes backlog(4 * 101, 1);
  for (auto _ : state) {
    socket->Push(backlog);  // exactly one full run's worth
    relay.Update();
    while (relay.IsSync()) std::this_thread::yield();
    // Runs what the relay posted through the hook, on this thread and inside the timed iteration,
    // so the queue doesn't grow from one backlog to the next.
    root.Drain();
  }
  benchmark::DoNotOptimize(sum);
  // Counts callback calls, not iterations, so the rate covers only frames that were really
  // delivered.
  state.SetItemsProcessed(stepped);  // frames per second
  // Stopped while stepped and sum still exist: they are declared after relay, so they are
  // destroyed before it, and the callback writes to both.
  relay.Destory();
  Log::SetEcho(true);
}
BENCHMARK(BM_CatchUpRun)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
