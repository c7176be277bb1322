/*
 * Feeds hand-made client reports to BattleReferee and checks which it takes, which scores they
 * settle and when the match is over. Report collects claims, Decide settles scores among the
 * voters it is given, and Scores and Check read the outcome. Frame counts and voters are plain
 * arguments, so no clock, socket or running match is needed. Decide can be called again with other
 * voters, and a score it has settled stays.
 */
#include <vector>

#include <gtest/gtest.h>

#include "base/Log.h"
#include "server/lobby/BattleReferee.h"

namespace {

// The event is taken as an int so that a test can also send a value that is no event, such as 9.
jproto::BattleEventReportRequest Ev(int event, int p, int t, int val = 0) {
  jproto::BattleEventReportRequest r;
  r.set_event(static_cast<jproto::BATTLE_EVENT>(event));
  r.set_playeridx(p);
  r.set_timeidx(t);
  r.set_eventival(val);
  return r;
}
constexpr int G = jproto::BATTLE_EVENT_GET_SCORE;
constexpr int T = jproto::BATTLE_EVENT_TIME_OVER;

struct Report {
  int reporter;
  jproto::BattleEventReportRequest ev;
  // Expected return value of Report, compared in WhichReportsAreTaken alone.
  bool counts;
};

TEST(BattleRefereeTest, WhichReportsAreTaken) {
  Log::SetEcho(false);
  // 240 steps in 8 s make 30 steps a second.
  BattleReferee ref(3, 8, 150);  // 8 s: TimeOver at step 240
  // Score reports may name steps 1 to 100. TimeOver is held to its own step instead: 240 is taken
  // although only 100 frames were sent.
  const int frames = 100;
  Report reports[] = {
      {0, Ev(G, 1, 50), true},                               // a client reports another slot's score
      {0, Ev(G, 1, 50), false},                              // the same reporter again
      {0, Ev(G, 1, 52), false},                              // the same reporter, another step: its first report stays
      {2, Ev(G, 1, 50), true},                               // another client agrees
      {1, Ev(G, 1, 51), true},                               // another step: taken, logged as a suspected desync
      {0, Ev(G, 3, 10), false},                              // no slot 3
      {0, Ev(G, -1, 10), false}, {0, Ev(G, 2, 0), false},    // step 0 never happens
      {0, Ev(G, 2, 101), false},                             // beyond the frames sent
      {0, Ev(G, 2, 100), true},  {1, Ev(T, 0, 240), false},  // TimeOver for someone else's slot
      {1, Ev(T, 1, 239), false},                             // wrong step
      {1, Ev(T, 1, 240), true},  {1, Ev(T, 1, 240), false},  // twice
      {0, Ev(0, 0, 5), false},                               // None
      {0, Ev(9, 0, 5), false},                               // not an event at all
  };
  for (size_t i = 0; i < std::size(reports); ++i)
    EXPECT_EQ(ref.Report(reports[i].reporter, reports[i].ev, frames, 1, 7), reports[i].counts) << "row " << i;
  // Three claims about slot 1, one about slot 2 and one TimeOver; refused reports leave no event.
  EXPECT_EQ(ref.Events().size(), 5u);
  // Slot 1 at step 50 by two of three; slot 2 by one of three only.
  ref.Decide({true, true, true});
  // The first to score gets 10 points for every player in the match, here 30, and a slot without a
  // settled score gets 0.
  EXPECT_EQ(ref.Scores(), (std::vector<int32_t>{0, 30, 0}));
  Log::SetEcho(true);
}

// A slot's score counts once more than half of the voters (connected, in sync) reported it
// at one step; a lone voter's own report suffices.
TEST(BattleRefereeTest, AScoreNeedsAMajorityOfTheVoters) {
  Log::SetEcho(false);
  struct Case {
    const char* what;
    int players;
    std::vector<std::pair<int, jproto::BattleEventReportRequest>> reports;  // reporter, report
    // Indexed by slot. More than half means strictly more: 2 of 4 is too few, but when one of the
    // four drops out, 2 of 3 is enough. A report from a slot that is no voter is not counted, so
    // slots 0 and 2 agreeing while only 0 and 1 vote makes 1 of 2.
    std::vector<bool> voters;
    std::vector<int32_t> scores;
  } cases[] = {
      {"one player reports herself and her rival at once: nothing counts",
       2,
       {{0, Ev(G, 0, 1)}, {0, Ev(G, 1, 2)}},
       {true, true},
       {0, 0}},
      {"both report the same", 2, {{0, Ev(G, 0, 40)}, {1, Ev(G, 0, 40)}}, {true, true}, {20, 0}},
      {"two disagree on the step", 2, {{0, Ev(G, 0, 40)}, {1, Ev(G, 0, 41)}}, {true, true}, {0, 0}},
      {"the rival is gone: a lone player's own report suffices",
       2,
       {{0, Ev(G, 0, 1)}, {0, Ev(G, 1, 2)}},
       {true, false},
       {20, 10}},
      {"a lone player", 1, {{0, Ev(G, 0, 30)}}, {true}, {10}},
      {"two of three agree, the third reports another step",
       3,
       {{0, Ev(G, 2, 60)}, {1, Ev(G, 2, 61)}, {2, Ev(G, 2, 60)}},
       {true, true, true},
       {0, 0, 30}},
      {"one of three", 3, {{2, Ev(G, 2, 60)}}, {true, true, true}, {0, 0, 0}},
      {"two of four is no majority", 4, {{0, Ev(G, 1, 9)}, {1, Ev(G, 1, 9)}}, {true, true, true, true}, {0, 0, 0, 0}},
      {"two of four, one of the others out of sync",
       4,
       {{0, Ev(G, 1, 9)}, {1, Ev(G, 1, 9)}},
       {true, true, true, false},
       {0, 40, 0, 0}},
      {"an out-of-sync slot's report does not vote",
       3,
       {{0, Ev(G, 0, 9)}, {2, Ev(G, 0, 9)}},
       {true, true, false},
       {0, 0, 0}},
      {"nobody votes", 2, {{0, Ev(G, 0, 9)}, {1, Ev(G, 0, 9)}}, {false, false}, {0, 0}},
  };
  for (const auto& c : cases) {
    BattleReferee ref(c.players, 120, 150);
    // 1000 frames lie beyond every step in the table, so no report is refused for its step.
    for (const auto& [reporter, ev] : c.reports) ref.Report(reporter, ev, 1000, 1, 1);
    ref.Decide(c.voters);
    EXPECT_EQ(ref.Scores(), c.scores) << c.what;
  }
  Log::SetEcho(true);
}

TEST(BattleRefereeTest, ASettledScoreStaysWhenTheVotersChange) {
  Log::SetEcho(false);
  BattleReferee ref(3, 120, 150);
  ref.Report(0, Ev(G, 1, 70), 1000, 1, 1);
  ref.Report(2, Ev(G, 1, 70), 1000, 1, 1);
  ref.Decide({true, true, true});
  // Slot 2 leaves, slot 1 reports another step: the score stays at 70.
  ref.Report(1, Ev(G, 1, 75), 1000, 1, 1);
  // Counted afresh, step 70 would now have only slot 0 of two voters behind it. The score stands
  // because the first Decide settled it.
  ref.Decide({true, true, false});
  EXPECT_EQ(ref.Scores(), (std::vector<int32_t>{0, 30, 0}));
  // A report waiting for a majority counts once the voters are fewer.
  ref.Report(0, Ev(G, 0, 90), 1000, 1, 1);
  // Slot 0 alone is 1 of 2 voters, so its claim waits; with itself as the only voter it is 1 of 1
  // and counts.
  ref.Decide({true, true, false});
  EXPECT_EQ(ref.Scores(), (std::vector<int32_t>{0, 30, 0}));
  ref.Decide({true, false, false});
  // Step 90 comes after slot 1's step 70, so slot 0 ranks second and gets 20, not 30.
  EXPECT_EQ(ref.Scores(), (std::vector<int32_t>{20, 30, 0}));
  Log::SetEcho(true);
}

TEST(BattleRefereeTest, ScoresByStepTiesToTheLowerSlot) {
  struct Case {
    int players;
    // Ranking goes by step, not by the order of reports. In the first row slots 2, 0, 3, 1 get 40,
    // 30, 20, 10, which read by slot is {30, 10, 40, 20}. In the second row slot 3 is reported
    // first, but at the same step slot 1 takes the 40.
    std::vector<std::pair<int, int>> scored;  // slot, step
    std::vector<int32_t> scores;
  } cases[] = {
      {4, {{2, 10}, {0, 20}, {3, 30}, {1, 40}}, {30, 10, 40, 20}},
      {4, {{3, 10}, {1, 10}}, {0, 40, 0, 30}},
      {2, {}, {0, 0}},
      {1, {{0, 5}}, {10}},
  };
  for (const auto& c : cases) {
    BattleReferee ref(c.players, 120, 150);
    // Every slot reports every score.
    for (int reporter = 0; reporter < c.players; ++reporter)
      for (auto [slot, step] : c.scored) ref.Report(reporter, Ev(G, slot, step), 1000, 1, 1);
    ref.Decide(std::vector<bool>(static_cast<size_t>(c.players), true));
    EXPECT_EQ(ref.Scores(), c.scores);
  }
}

TEST(BattleRefereeTest, WhenTheMatchEnds) {
  using End = BattleReferee::End;
  Log::SetEcho(false);
  struct Case {
    const char* what;
    std::vector<Report> reports;
    int32_t frames;
    // The two lists answer different questions: AllScored needs a score from every admitted slot,
    // AllTimeOver a TimeOver from every slot still expected. With nobody expected, the empty
    // condition does not end the match.
    std::vector<bool> admitted, expected;
    End end;
  } cases[] = {
      {"nothing yet", {}, 100, {true, true}, {true, true}, End::None},
      {"one of two scored", {{0, Ev(G, 0, 50), true}}, 100, {true, true}, {true, true}, End::None},
      {"every admitted slot scored", {{0, Ev(G, 0, 50), true}}, 100, {true, false}, {true, false}, End::AllScored},
      {"both scored",
       {{0, Ev(G, 0, 50), true}, {1, Ev(G, 0, 50), true}, {0, Ev(G, 1, 60), true}, {1, Ev(G, 1, 60), true}},
       100,
       {true, true},
       {true, true},
       End::AllScored},
      {"one player reports both scores",
       {{0, Ev(G, 0, 50), true}, {0, Ev(G, 1, 60), true}},
       100,
       {true, true},
       {true, true},
       End::None},
      {"one of two time over", {{0, Ev(T, 0, 240), true}}, 240, {true, true}, {true, true}, End::None},
      {"time over from everyone still expected",
       {{0, Ev(T, 0, 240), true}},
       240,
       {true, true},
       {true, false},
       End::AllTimeOver},
      {"nobody expected and no time over", {}, 200, {true, true}, {false, false}, End::None},
      {"frame limit", {}, 240 + 150, {true, true}, {true, true}, End::FrameLimit},
      {"just below the frame limit", {}, 240 + 149, {true, true}, {true, true}, End::None},
  };
  for (const auto& c : cases) {
    // 8 s give 240 steps and 150 more are allowed, so the frame limit is reached at 390 and not at
    // 389.
    BattleReferee ref(2, 8, 150);
    for (const auto& r : c.reports) ref.Report(r.reporter, r.ev, c.frames, 1, 1);
    // The expected slots are the voters, and Decide runs before Check so that only scores with a
    // majority can end the match. One player reporting both scores therefore gives End::None.
    ref.Decide(c.expected);
    EXPECT_EQ(ref.Check(c.frames, c.admitted, c.expected), c.end) << c.what;
  }
  Log::SetEcho(true);
}

}  // namespace
