// The red-light warning's frames: amber with the seconds left before each strike, red for a
// second after it, nothing for a strike that a catch-up run stepped past, and the debug flag
// that spares the players still warns. Fed with the rule's own clock.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/wire/proto/RoomDataType.pb.h"
#include "players/GameRuleStop.h"
#include "ui/RedLightWarning.h"

namespace {
using State = RedLightWarning::State;

// The rule of the debug room with a fixed interval (both bounds `interval` seconds), stepped
// frame by frame without a world: the clock and the next red frame as the view reads them.
struct Clock {
  explicit Clock(int interval) {
    room.set_randidx(1);
    room.set_ival1(interval);
    room.set_ival2(interval);
    room.set_matchtimemax(120);
  }
  jproto::RoomInfoNotify room;
};

// One letter per frame: '.' nothing, 'a' amber, 'R' red.
char Letter(const RedLightWarning::Look& l) {
  return l.state == State::amber ? 'a' : (l.state == State::red ? 'R' : '.');
}

TEST(RedLightWarning, FramesAroundTheStrikes) {
  struct Case {
    const char* name;
    int warnSeconds;
    int interval;  // seconds between red lights
    // The letters of the frames [from, to) of the match, counted from its start.
    int from, to;
    std::string want;
  } cases[] = {
      {"2 s before the first strike at 10 s: 60 frames amber, then 30 red", 2, 10, 238, 244, "..aaaa"},
      {"the strike", 2, 10, 298, 302, "aaRR"},
      {"red holds a second, then nothing", 2, 10, 326, 332, "RRRR.."},
      {"off: nothing at all", 0, 10, 236, 332, std::string(96, '.')},
      {"longer than the interval: amber from the start, red, amber again", 15, 10, 0, 3, "aaa"},
      {"... after the red second", 15, 10, 328, 332, "RRaa"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clock clock(c.interval);
    GameRuleStop rule(clock.room);
    rule.frameCount = 120 * 30;
    rule.CalcNextRedFrame();
    RedLightWarning w;
    std::string got;
    for (int f = 0; f < c.to; ++f) {
      auto look = w.Upt(rule.frameCount, rule.NextRedFrame(), true, c.warnSeconds);
      if (f >= c.from) got += Letter(look);
      // One rule step: the strike moves the next red frame on, as the rule's Upt does.
      --rule.frameCount;
      if (rule.frameCount == rule.nextRedFrame) rule.CalcNextRedFrame();
    }
    EXPECT_EQ(got, c.want);
  }
}

TEST(RedLightWarning, CountsWholeSecondsDownWithATickEach) {
  RedLightWarning w;
  std::vector<int> ticks;
  int lastSeconds = 0;
  for (int left = 90; left >= 1; --left) {
    auto look = w.Upt(1000 + left, 1000, true, 3);
    ASSERT_EQ(look.state, State::amber);
    if (look.newSecond) ticks.push_back(look.secondsLeft);
    EXPECT_GE(look.progress, 0.0f);
    EXPECT_LE(look.progress, 1.0f);
    lastSeconds = look.secondsLeft;
  }
  EXPECT_EQ(ticks, (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(lastSeconds, 1);
}

TEST(RedLightWarning, ACatchUpAcrossTheWarningShowsNothingPast) {
  // Seen at 100 frames before a strike, then (a catch-up run later) 50 frames after it, with
  // the next strike 250 frames away: no red, no amber, no strike sound.
  RedLightWarning w;
  EXPECT_EQ(w.Upt(1100, 1000, true, 2).state, State::off);
  auto look = w.Upt(950, 700, true, 2);
  EXPECT_EQ(look.state, State::off);
  EXPECT_FALSE(look.strikeNow);
  // Just after a strike the run ended within its red second: red, but not heard.
  RedLightWarning late;
  late.Upt(1100, 1000, true, 2);
  look = late.Upt(990, 700, true, 2);
  EXPECT_EQ(look.state, State::red);
  EXPECT_FALSE(look.strikeNow);
  // Seen as it happens: heard.
  RedLightWarning now;
  now.Upt(1001, 1000, true, 2);
  EXPECT_TRUE(now.Upt(1000, 700, true, 2).strikeNow);
  // With the lamp switched off the strike is still heard.
  RedLightWarning off;
  off.Upt(1001, 1000, true, 0);
  auto struck = off.Upt(1000, 700, true, 0);
  EXPECT_EQ(struck.state, State::off);
  EXPECT_TRUE(struck.strikeNow);
}

TEST(RedLightWarning, NothingOnceTheRuleCanStrikeNoMore) {
  RedLightWarning w;
  EXPECT_EQ(w.Upt(10, 0, false, 2).state, State::off) << "the match is over";
  EXPECT_EQ(w.Upt(10, 10, true, 2).state, State::off) << "an interval of 0 never strikes";
}

}  // namespace
