/*
 * Adds each finished run to accumulated and counts the current one from startedAt, so Start while
 * running and Stop while stopped change nothing.
 */
#include "engine/platform/Stopwatch.h"

void Stopwatch::Start() {
  if (running) return;
  running = true;
  startedAt = SteadyClock::now();
}

void Stopwatch::Stop() {
  if (!running) return;
  accumulated += SteadyClock::now() - startedAt;
  running = false;
}

void Stopwatch::Reset() {
  running = false;
  accumulated = {};
}

void Stopwatch::Restart() {
  Reset();
  Start();
}

double Stopwatch::ElapsedMilliseconds() const {
  SteadyClock::duration total = accumulated;
  if (running) total += SteadyClock::now() - startedAt;
  return std::chrono::duration<double, std::milli>(total).count();
}
