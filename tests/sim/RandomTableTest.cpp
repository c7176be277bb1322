// The shared random table: its literal, how an index reaches an entry, and the range draw.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "players/RandomTable.h"

namespace {

// The table as every client must build it: the ten fixed first entries, then the rest of
// 0..999 ascending, shuffled by a fixed 64-bit LCG.
std::vector<int32_t> Recompute() {
  std::vector<int32_t> first = {176, 980, 870, 197, 947, 938, 239, 403, 796, 108};
  std::vector<int32_t> rest;
  for (int32_t n = 0; n < 1000; ++n) {
    if (std::find(first.begin(), first.end(), n) == first.end()) rest.push_back(n);
  }
  uint64_t s = 0x2545F4914F6CDD1DULL;
  for (int i = 989; i >= 1; --i) {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    auto j = static_cast<size_t>((s >> 33) % static_cast<uint64_t>(i + 1));
    std::swap(rest[static_cast<size_t>(i)], rest[j]);
  }
  first.insert(first.end(), rest.begin(), rest.end());
  return first;
}

TEST(RandomTableTest, LiteralIsTheSharedPermutation) {
  std::vector<int32_t> expected = Recompute();
  std::vector<int32_t> literal(RandomTable::nums.begin(), RandomTable::nums.end());
  EXPECT_EQ(literal, expected);
  std::sort(literal.begin(), literal.end());
  for (int32_t n = 0; n < 1000; ++n) ASSERT_EQ(literal[static_cast<size_t>(n)], n);
}

TEST(RandomTableTest, IndexWrapsIntoTheTable) {
  struct Case {
    const char* name;
    int32_t idx;
    int32_t entry;
  };
  const Case cases[] = {
      {"first", 0, 0},
      {"second", 1, 1},
      {"last", 999, 999},
      {"1000 is 0", 1000, 0},
      {"-1 is the last", -1, 999},
      {"-1000 is 0", -1000, 0},
      {"-1001", -1001, 999},
      {"int max", INT32_MAX, INT32_MAX % 1000},
      {"int min", INT32_MIN, 1000 + INT32_MIN % 1000},
  };
  for (const Case& c : cases) {
    RandomTable t(c.idx);
    float expected = static_cast<float>(RandomTable::nums[static_cast<size_t>(c.entry)]) / 999.0f;
    EXPECT_EQ(t.GetRandom(), expected) << c.name;
    EXPECT_EQ(t.GetRandom(), t.GetRandom()) << c.name << ": reading must not advance";
    EXPECT_EQ(t.idx, c.idx) << c.name;
  }
}

TEST(RandomTableTest, RangeDraw) {
  auto entryAt = [](int32_t value) {
    auto it = std::find(RandomTable::nums.begin(), RandomTable::nums.end(), value);
    return static_cast<int32_t>(it - RandomTable::nums.begin());
  };
  struct Case {
    const char* name;
    int32_t idx, min, max, expected;
  };
  const Case cases[] = {
      // Entry 980: 20 + trunc(10 * 980 / 999) = 29.
      {"debug room", 1, 20, 30, 29},
      {"equal bounds", 5, 25, 25, 25},
      {"max only at 999", entryAt(999), 20, 30, 30},
      {"min at 0", entryAt(0), 20, 30, 20},
      {"reversed bounds", 1, 30, 20, 21},
      // The span wraps: INT_MAX - INT_MIN is -1 in 32 bits, so the draw stays at INT_MIN
      // or one below it (wrapping to INT_MAX) instead of overflowing.
      {"whole int range", entryAt(999), INT32_MIN, INT32_MAX, INT32_MAX},
      {"whole int range, 0", entryAt(0), INT32_MIN, INT32_MAX, INT32_MIN},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RandomTable(c.idx).GetRandom(c.min, c.max), c.expected) << c.name;
  }
}

}  // namespace
