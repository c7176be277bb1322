/*
 * Keeps a table of claimed scoring steps and turns it into settled steps, an end reason and points
 * by place. Report files a claim or a time-over flag, Decide promotes claims to scoreStep_, and
 * Check and Scores read the settled steps, so a new claim or a change of voters shows there only
 * after Decide has run again. Zero means "nothing yet" in both step tables. Nothing is taken back:
 * each claim, settled step and time-over flag is written once.
 */
#include "server/lobby/BattleReferee.h"

#include <algorithm>
#include <numeric>

#include "base/Log.h"

namespace {
constexpr const char* kComp = "referee";
// Both FrameLimit and the step expected of a TimeOver use this, so a change moves the two
// together; a matchTimeMax_ of 180 gives step 5400.
constexpr int32_t kFramesPerSecond = 30;
}  // namespace

BattleReferee::BattleReferee(int playerCount, int matchTimeMax, int graceFrames)
    : playerCount_(playerCount),
      matchTimeMax_(matchTimeMax),
      graceFrames_(graceFrames),
      scoreStep_(static_cast<size_t>(playerCount), 0),
      claims_(static_cast<size_t>(playerCount), std::vector<int32_t>(static_cast<size_t>(playerCount), 0)),
      timeOver_(static_cast<size_t>(playerCount), false) {}

int32_t BattleReferee::FrameLimit() const {
  // Wraps like the client's own 32-bit product would, instead of overflowing.
  return static_cast<int32_t>(static_cast<uint32_t>(matchTimeMax_) * kFramesPerSecond +
                              static_cast<uint32_t>(graceFrames_));
}

const char* BattleReferee::EndName(End e) {
  switch (e) {
    case End::None: return "none";
    case End::AllScored: return "every slot scored";
    case End::AllTimeOver: return "time over";
    case End::FrameLimit: return "frame limit";
    case End::OutOfSync: return "out of sync";
  }
  return "?";
}

bool BattleReferee::Report(int reporterSlot, const jproto::BattleEventReportRequest& r, int32_t framesSent,
                           uint64_t connId, uint32_t roomUid) {
  const int p = r.playeridx();
  const int32_t t = r.timeidx();
  if (r.event() == jproto::BATTLE_EVENT_GET_SCORE) {
    // Step 0 would read as an empty claim in claims_, and a step above framesSent cannot have been
    // played yet.
    if (p < 0 || p >= playerCount_ || t <= 0 || t > framesSent) {
      Log::WarnAt(kComp, connId, "room {}: GetScore for slot {} at step {} ignored ({} frames sent)", roomUid, p, t,
                  framesSent);
      return false;
    }
    if (reporterSlot < 0 || reporterSlot >= playerCount_) return false;
    std::vector<int32_t>& claims = claims_[static_cast<size_t>(p)];
    int32_t& mine = claims[static_cast<size_t>(reporterSlot)];
    // The first claim is final, even against a repeat with the same step, so events_ holds at most
    // one GetScore per reporter and scored slot.
    if (mine != 0) {
      Log::DebugAt(kComp, connId, "room {}: slot {} reported slot {}'s score again (step {}, before {}), ignored",
                   roomUid, reporterSlot, p, t, mine);
      return false;
    }
    mine = t;
    // The claim is already stored and this loop only logs. It stops at the first differing claim,
    // so one report gives at most one warning however many slots disagree.
    for (int o = 0; o < playerCount_; ++o) {
      const int32_t theirs = claims[static_cast<size_t>(o)];
      if (o == reporterSlot || theirs == 0 || theirs == t) continue;
      Log::WarnAt(kComp, connId,
                  "room {}: suspected desync: slot {} reports slot {} scored at step {}, slot {} reported step {}",
                  roomUid, reporterSlot, p, t, o, theirs);
      break;
    }
  } else if (r.event() == jproto::BATTLE_EVENT_TIME_OVER) {
    // The exact step at which the time runs out. FrameLimit lies graceFrames_ later, which leaves
    // that many frames for the reports to come in.
    const int32_t want = static_cast<int32_t>(static_cast<uint32_t>(matchTimeMax_) * kFramesPerSecond);
    if (p != reporterSlot || t != want) {
      Log::WarnAt(kComp, connId, "room {}: TimeOver from slot {} for slot {} at step {} ignored (expected {})", roomUid,
                  reporterSlot, p, t, want);
      return false;
    }
    if (timeOver_[static_cast<size_t>(p)]) return false;
    timeOver_[static_cast<size_t>(p)] = true;
  } else {
    Log::WarnAt(kComp, connId, "room {}: battle event {} ignored", roomUid, static_cast<int>(r.event()));
    return false;
  }
  // Refused reports have returned by now, so the record holds exactly what was counted.
  events_.push_back({{"reporter", reporterSlot},
                     {"event", r.event() == jproto::BATTLE_EVENT_GET_SCORE ? "GetScore" : "TimeOver"},
                     {"playerIdx", p},
                     {"timeIdx", t},
                     {"eventIVal", r.eventival()}});
  return true;
}

// A claim is measured against all voters, including those who have not reported. With 4 voters, 2
// equal claims settle nothing (4 > 4 fails) and 3 do; if one of the silent voters leaves, the same
// 2 claims out of 3 are enough (4 > 3). That is why this must run again when the voters change,
// not only after a report.
void BattleReferee::Decide(const std::vector<bool>& voters) {
  size_t voting = 0;
  for (int s = 0; s < playerCount_ && s < static_cast<int>(voters.size()); ++s)
    voting += voters[static_cast<size_t>(s)];
  for (int p = 0; p < playerCount_; ++p) {
    int32_t& settled = scoreStep_[static_cast<size_t>(p)];
    if (settled != 0) continue;
    const std::vector<int32_t>& claims = claims_[static_cast<size_t>(p)];
    // At most one step can have more than half of the votes, so the order in which the claims are
    // tried does not affect the result.
    for (int r = 0; r < playerCount_ && settled == 0; ++r) {
      // An empty claim must be skipped here, or silent voters would count as agreeing on step 0. A
      // slot beyond the end of `voters` has no vote.
      if (r >= static_cast<int>(voters.size()) || !voters[static_cast<size_t>(r)] ||
          claims[static_cast<size_t>(r)] == 0)
        continue;
      size_t same = 0;
      for (int o = 0; o < playerCount_ && o < static_cast<int>(voters.size()); ++o)
        same += voters[static_cast<size_t>(o)] && claims[static_cast<size_t>(o)] == claims[static_cast<size_t>(r)];
      if (2 * same > voting) settled = claims[static_cast<size_t>(r)];
    }
  }
}

// The order of the tests is the priority: a match that meets several conditions at once is
// reported as AllScored first, then AllTimeOver, then FrameLimit.
BattleReferee::End BattleReferee::Check(int32_t framesSent, const std::vector<bool>& admitted,
                                        const std::vector<bool>& expected) const {
  bool anyAdmitted = false, allScored = true;
  for (int s = 0; s < playerCount_; ++s) {
    if (s < static_cast<int>(admitted.size()) && admitted[static_cast<size_t>(s)]) {
      anyAdmitted = true;
      if (scoreStep_[static_cast<size_t>(s)] == 0) allScored = false;
    }
  }
  // allScored stays true when no slot was admitted, so without anyAdmitted a room nobody has
  // joined would end at once.
  if (anyAdmitted && allScored) return End::AllScored;
  // Everyone still expected has seen the time run out (and someone has reported it: a room
  // whose players have all gone is ended by the relay, not here).
  bool anyTimeOver = std::find(timeOver_.begin(), timeOver_.end(), true) != timeOver_.end();
  bool allExpectedOver = true;
  for (int s = 0; s < playerCount_; ++s) {
    if (s < static_cast<int>(expected.size()) && expected[static_cast<size_t>(s)] && !timeOver_[static_cast<size_t>(s)])
      allExpectedOver = false;
  }
  if (anyTimeOver && allExpectedOver) return End::AllTimeOver;
  if (framesSent >= FrameLimit()) return End::FrameLimit;
  return End::None;
}

// With 4 players and settled steps {300, 0, 120, 300} the order is slots 2, 0, 3 and the result
// {30, 0, 40, 20}: equal steps still get different points, and the slot without a score keeps 0.
std::vector<int32_t> BattleReferee::Scores() const {
  std::vector<int> order;
  for (int s = 0; s < playerCount_; ++s)
    if (scoreStep_[static_cast<size_t>(s)] != 0) order.push_back(s);
  // Stable sort keeps the lower slot first on equal steps.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return scoreStep_[static_cast<size_t>(a)] < scoreStep_[static_cast<size_t>(b)];
  });
  std::vector<int32_t> scores(static_cast<size_t>(playerCount_), 0);
  for (size_t place = 0; place < order.size(); ++place)
    scores[static_cast<size_t>(order[place])] = (playerCount_ - static_cast<int>(place + 1) + 1) * 10;
  return scores;
}
