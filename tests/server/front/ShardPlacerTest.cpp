// Placement on load tables alone: which shard takes the next room, or none.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "server/front/ShardPlacer.h"

namespace {

using Shard = ShardPlacer::Shard;
// Fixed clock for every table. S subtracts an age from it, so an age of 2001 ms becomes a reportMs
// of 97,999 and the 2 s limit can be tested to the millisecond.
constexpr int64_t kNow = 100'000;

// The defaults describe a fit shard: low cpu, a report made just now, not draining. A table row
// therefore names only what makes its shard different.
Shard S(const char* id, int rooms, int capacity, int cpu = 100, int64_t ageMs = 0, bool draining = false) {
  Shard s;
  s.id = id;
  s.rooms = rooms;
  s.capacity = capacity;
  s.cpuPermille = cpu;
  s.reportMs = kNow - ageMs;
  s.draining = draining;
  return s;
}

// Rows are chosen so that a wrong rule picks another shard: 2 of 4 rooms is 50 % full and 3 of 12
// only 25 %, so b wins although it has more rooms.
TEST(ShardPlacer, LoadTables) {
  struct Case {
    const char* name;
    std::vector<Shard> shards;
    ShardPlacer::Mode mode;
    const char* expect;  // nullptr: none
  } cases[] = {
      {"none registered", {}, ShardPlacer::Mode::Spread, nullptr},
      {"spread: lowest fill", {S("a", 3, 10), S("b", 1, 10), S("c", 2, 10)}, ShardPlacer::Mode::Spread, "b"},
      {"spread: fill, not count", {S("a", 2, 4), S("b", 3, 12)}, ShardPlacer::Mode::Spread, "b"},
      {"spread: tie to lower cpu", {S("a", 1, 10, 500), S("b", 1, 10, 200)}, ShardPlacer::Mode::Spread, "b"},
      {"spread: full tie to lower id", {S("b", 1, 10), S("a", 1, 10)}, ShardPlacer::Mode::Spread, "a"},
      {"report over 2 s old skipped", {S("a", 0, 10, 100, 2001), S("b", 5, 10)}, ShardPlacer::Mode::Spread, "b"},
      {"report exactly 2 s old kept", {S("a", 0, 10, 100, 2000), S("b", 5, 10)}, ShardPlacer::Mode::Spread, "a"},
      {"cpu over 80 % skipped", {S("a", 0, 10, 801), S("b", 5, 10, 800)}, ShardPlacer::Mode::Spread, "b"},
      {"draining skipped", {S("a", 0, 10, 100, 0, true), S("b", 5, 10)}, ShardPlacer::Mode::Spread, "b"},
      {"full skipped", {S("a", 10, 10), S("b", 9, 10)}, ShardPlacer::Mode::Spread, "b"},
      {"all unfit", {S("a", 10, 10), S("b", 0, 10, 900), S("c", 0, 10, 0, 5000)}, ShardPlacer::Mode::Spread, nullptr},
      {"pack: fullest under 90 %", {S("a", 1, 10), S("b", 8, 10), S("c", 9, 10)}, ShardPlacer::Mode::Pack, "b"},
      {"pack: all at 90 % or above: emptiest", {S("a", 9, 10), S("b", 19, 20)}, ShardPlacer::Mode::Pack, "a"},
      {"pack: tie to lower cpu", {S("a", 5, 10, 300), S("b", 5, 10, 100)}, ShardPlacer::Mode::Pack, "b"},
      {"pack: skips the stale", {S("a", 8, 10, 100, 3000), S("b", 2, 10)}, ShardPlacer::Mode::Pack, "b"},
  };
  for (const auto& c : cases) {
    const int i = ShardPlacer::Pick(c.shards, kNow, c.mode);
    if (c.expect == nullptr) {
      EXPECT_EQ(i, -1) << c.name;
    } else {
      // ASSERT leaves the test here, because -1 cast to size_t would index far outside the vector.
      ASSERT_GE(i, 0) << c.name;
      EXPECT_EQ(c.shards[static_cast<size_t>(i)].id, c.expect) << c.name;
    }
  }
}

// Rooms placed one after another spread evenly, or fill one shard first with pack.
TEST(ShardPlacer, SuccessivePlacements) {
  for (auto mode : {ShardPlacer::Mode::Spread, ShardPlacer::Mode::Pack}) {
    std::vector<Shard> shards{S("a", 0, 10), S("b", 0, 10), S("c", 0, 10)};
    std::string order;
    for (int k = 0; k < 12; ++k) {
      const int i = ShardPlacer::Pick(shards, kNow, mode);
      ASSERT_GE(i, 0);
      // Pick sees only the table, so the new room must be counted here for the next round to
      // differ.
      shards[static_cast<size_t>(i)].rooms++;
      order += shards[static_cast<size_t>(i)].id;
    }
    // Pack stays on a until it holds 9 of 10 rooms and is no longer under 90 %; the other 3 of the
    // 12 go to b.
    EXPECT_EQ(order, mode == ShardPlacer::Mode::Spread ? "abcabcabcabc" : "aaaaaaaaabbb");
  }
}

}  // namespace
