#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "server/lobby/DigestComparer.h"

namespace {

DigestComparer::Report At(int32_t frame, int slot, uint64_t digest) {
  DigestComparer::Report r;
  r.frame = frame;
  r.slot = slot;
  r.digest = digest;
  return r;
}

// (slot, frame, digest, majority) of each mark, for comparing.
using Marks = std::vector<std::tuple<int, int32_t, uint64_t, uint64_t>>;
Marks Of(const std::vector<DigestComparer::Mark>& marks) {
  Marks out;
  for (const auto& m : marks) out.emplace_back(m.slot, m.frame, m.digest, m.majority);
  return out;
}

TEST(DigestComparerTest, WhoIsMarkedOutOfSync) {
  struct Case {
    const char* what;
    int players;
    std::vector<bool> connected;
    std::vector<std::pair<int, uint64_t>> reports;  // slot, digest at frame 30
    Marks marks;
    bool stillOpen;
  } cases[] = {
      {"all agree", 3, {true, true, true}, {{0, 7}, {1, 7}, {2, 7}}, {}, false},
      {"three slots, one differs", 3, {true, true, true}, {{0, 7}, {1, 9}, {2, 7}}, {{1, 30, 9, 7}}, false},
      {"three slots, the majority known before the third reports", 3, {true, true, true}, {{0, 7}, {2, 7}}, {}, true},
      {"two slots disagree: no majority, both marked",
       2,
       {true, true},
       {{0, 7}, {1, 9}},
       {{0, 30, 7, 0}, {1, 30, 9, 0}},
       false},
      {"two slots, one reported so far", 2, {true, true}, {{0, 7}}, {}, true},
      {"three slots all differ",
       3,
       {true, true, true},
       {{0, 1}, {1, 2}, {2, 3}},
       {{0, 30, 1, 0}, {1, 30, 2, 0}, {2, 30, 3, 0}},
       false},
      {"four slots split two and two",
       4,
       {true, true, true, true},
       {{0, 1}, {1, 1}, {2, 2}, {3, 2}},
       {{0, 30, 1, 0}, {1, 30, 1, 0}, {2, 30, 2, 0}, {3, 30, 2, 0}},
       false},
      {"a lone player", 1, {true}, {{0, 5}}, {}, false},
      {"a slot that disconnected does not count", 3, {true, true, false}, {{0, 7}, {1, 7}}, {}, false},
      {"a disconnected slot's digest does not count either",
       3,
       {true, false, true},
       {{0, 7}, {1, 9}, {2, 7}},
       {},
       false},
      {"two left of three disagree",
       3,
       {true, true, false},
       {{0, 7}, {1, 9}, {2, 7}},
       {{0, 30, 7, 0}, {1, 30, 9, 0}},
       false},
      {"the rival is gone: the lone player agrees with herself", 2, {true, false}, {{0, 7}, {1, 9}}, {}, false},
  };
  for (const auto& c : cases) {
    DigestComparer d(c.players, 30);
    for (auto [slot, digest] : c.reports) EXPECT_FALSE(d.Add(At(30, slot, digest), 40).has_value()) << c.what;
    EXPECT_EQ(Of(d.Compare(c.connected, 40)), c.marks) << c.what;
    EXPECT_EQ(d.OpenFrames(), c.stillOpen ? 1u : 0u) << c.what;
    for (const auto& m : c.marks) EXPECT_TRUE(d.OutOfSync(std::get<0>(m))) << c.what;
  }
}

// Marked once, at the first frame where it differs; from then on it votes no more.
TEST(DigestComparerTest, AMarkedSlotVotesNoMore) {
  DigestComparer d(3, 30);
  const std::vector<bool> all{true, true, true};
  for (int s = 0; s < 3; ++s) d.Add(At(30, s, 1), 100);
  d.Add(At(60, 0, 2), 100);
  d.Add(At(60, 1, 2), 100);
  d.Add(At(60, 2, 3), 100);
  EXPECT_EQ(Of(d.Compare(all, 100)), (Marks{{2, 60, 3, 2}}));
  // Slot 2 keeps reporting another world; the other two agree: nobody new is marked.
  d.Add(At(90, 2, 4), 100);
  d.Add(At(90, 0, 5), 100);
  EXPECT_TRUE(d.Compare(all, 100).empty());
  EXPECT_EQ(d.OpenFrames(), 1u) << "slot 1's report for frame 90 is still awaited";
  d.Add(At(90, 1, 5), 100);
  EXPECT_TRUE(d.Compare(all, 100).empty());
  EXPECT_EQ(d.OpenFrames(), 0u);
  // The two left disagree: both marked, and then nobody votes.
  d.Add(At(120, 0, 6), 130);
  d.Add(At(120, 1, 7), 130);
  EXPECT_EQ(Of(d.Compare(all, 130)), (Marks{{0, 120, 6, 0}, {1, 120, 7, 0}}));
  // Every report stays in the record, the marked slots' included.
  EXPECT_EQ(d.Reports().size(), 11u);
}

TEST(DigestComparerTest, ReportsThatAreRefused) {
  DigestComparer d(2, 30);
  struct Case {
    DigestComparer::Report r;
    int32_t framesSent;
    bool taken;
  } cases[] = {
      {At(30, 0, 1), 30, true},   {At(30, 0, 1), 30, false},  // twice
      {At(60, 0, 1), 59, false},                              // beyond the frames sent
      {At(45, 0, 1), 60, false},                              // no multiple of the interval
      {At(0, 0, 1), 60, false},   {At(-30, 1, 1), 60, false},
      {At(30, 2, 1), 60, false},  // no slot 2
      {At(30, -1, 1), 60, false}, {At(90, 1, 1), 90, true},
      {At(60, 1, 1), 90, false},  // not after the slot's last report
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(!d.Add(cases[i].r, cases[i].framesSent).has_value(), cases[i].taken) << "row " << i;
  DigestComparer off(2, 0);
  EXPECT_TRUE(off.Add(At(30, 0, 1), 30).has_value());
}

// A slot that never reports (a client that sends no digests) leaves its frames open only
// for the window; nobody is marked for want of its reports, and a frame reported past the
// window is recorded but not compared.
TEST(DigestComparerTest, OpenFramesAreBoundedByTheWindow) {
  DigestComparer d(2, 1);
  const std::vector<bool> both{true, true};
  for (int32_t f = 1; f <= 2000; ++f) {
    d.Add(At(f, 0, 42), f);
    EXPECT_TRUE(d.Compare(both, f).empty());
    ASSERT_LE(d.OpenFrames(), static_cast<size_t>(DigestComparer::kCompareWindow + 1)) << "frame " << f;
  }
  d.Add(At(2, 1, 99), 2000);  // long past: kept for the record only
  EXPECT_TRUE(d.Compare(both, 2000).empty());
  EXPECT_FALSE(d.OutOfSync(1));
  EXPECT_EQ(d.Reports().size(), 2001u);
}

TEST(DigestComparerTest, TheRecordReadsAsTheDigestsFile) {
  DigestComparer d(2, 30);
  DigestComparer::Report r = At(30, 1, 0x00ab00000000cdefULL);
  r.hasSections = true;
  r.sections = {1, 2, 3, 4, 0xffffffffffffffffULL};
  d.Add(r, 30);
  d.Add(At(30, 0, 5), 30);
  const std::string text = d.RecordText(9);
  const std::string lines = text.substr(text.find("\n", text.find("\n") + 1) + 1);
  EXPECT_EQ(lines,
            "30 1 00ab00000000cdef 0000000000000001 0000000000000002 0000000000000003 0000000000000004 "
            "ffffffffffffffff\n"
            "30 0 0000000000000005\n");
  EXPECT_EQ(text.rfind("# room 9", 0), 0u) << text;
}

}  // namespace
