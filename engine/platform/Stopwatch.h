#pragma once
// Measures elapsed time on the monotonic clock with sub-millisecond resolution, as the ping
// probe needs. Start and Stop accumulate like a hand stopwatch; Restart clears and starts.
// One stopwatch is used by one thread at a time.
#include <chrono>

class Stopwatch {
 public:
  void Start();
  void Stop();
  void Reset();
  void Restart();

  bool IsRunning() const { return running; }
  // Total of all runs so far, including the current one while running.
  double ElapsedMilliseconds() const;

 private:
  using SteadyClock = std::chrono::steady_clock;
  bool running = false;
  SteadyClock::time_point startedAt;
  SteadyClock::duration accumulated{};
};
