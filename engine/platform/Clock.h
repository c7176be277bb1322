#pragma once
// The clocks game code reads:
//   RunningTime  seconds since the program started (monotonic; never jumps with the wall clock)
//   UnixTime     the UTC wall clock in whole seconds since 1970-01-01 00:00:00 UTC
// The wall clock's source can be replaced, so a test of "120 seconds later" or of a fixed
// date does not wait or depend on today. Callable from any thread.
#include <chrono>
#include <cstdint>
#include <functional>

class Clock {
 public:
  using WallSource = std::function<std::chrono::system_clock::time_point()>;

  static double RunningTime();

  // Truncated to whole seconds. Times before 1970 read 0; the value wraps after 2106 as an
  // unsigned 32-bit count does.
  static uint32_t UnixTime();

  // Replaces the wall clock; an empty function restores the system clock.
  static void SetWallSource(WallSource source);
};
