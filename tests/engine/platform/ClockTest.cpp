/*
 * Checks how Clock turns a replaceable wall time into 32-bit Unix seconds, and how Stopwatch adds
 * up its runs. The wall source is set through a static call and would carry over into later tests,
 * so the fixture resets it after each of its own.
 */
#include <gtest/gtest.h>

#include "engine/platform/Clock.h"
#include "engine/platform/Stopwatch.h"

namespace {

using std::chrono::seconds;
using std::chrono::system_clock;

class ClockTest : public ::testing::Test {
 protected:
  void TearDown() override { Clock::SetWallSource(nullptr); }
};

TEST_F(ClockTest, UnixTimeIsWholeUtcSecondsOfTheSource) {
  struct Case {
    const char* name;
    system_clock::time_point at;
    uint32_t want;
  };
  const Case cases[] = {
      {"2001-09-09 01:46:40 UTC is one billion", system_clock::time_point(seconds(1000000000)), 1000000000u},
      {"fractions are truncated", system_clock::time_point(seconds(5) + std::chrono::milliseconds(999)), 5u},
      {"before 1970 reads 0", system_clock::time_point(seconds(-10)), 0u},
      {"the last 32-bit second", system_clock::time_point(seconds(4294967295LL)), 4294967295u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clock::SetWallSource([&] { return c.at; });
    EXPECT_EQ(Clock::UnixTime(), c.want);
  }
}

TEST_F(ClockTest, AnEmptySourceRestoresTheSystemClock) {
  Clock::SetWallSource([] { return system_clock::time_point(seconds(7)); });
  Clock::SetWallSource(nullptr);
  // Read before UnixTime, so the clock can only have moved on by then; a source still stuck at 7
  // would fail the comparison.
  auto now = std::chrono::duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
  EXPECT_GE(Clock::UnixTime(), static_cast<uint32_t>(now));
}

TEST(Stopwatch, AccumulatesRunsAndFreezesWhenStopped) {
  Stopwatch watch;
  EXPECT_EQ(watch.ElapsedMilliseconds(), 0.0);
  watch.Start();
  EXPECT_TRUE(watch.IsRunning());
  double before = Clock::RunningTime();
  // Spins until the running clock has visibly advanced, so that the first run cannot measure as
  // zero.
  while (Clock::RunningTime() - before < 0.002) {}
  watch.Stop();
  double first = watch.ElapsedMilliseconds();
  EXPECT_GT(first, 0.0);
  EXPECT_EQ(watch.ElapsedMilliseconds(), first);  // stopped: no longer moves
  watch.Start();
  watch.Stop();
  EXPECT_GE(watch.ElapsedMilliseconds(), first);  // a second run adds to the first
  watch.Reset();
  EXPECT_FALSE(watch.IsRunning());
  EXPECT_EQ(watch.ElapsedMilliseconds(), 0.0);
}

}  // namespace
