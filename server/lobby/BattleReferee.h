#pragma once
// Decides when a match is over and what each slot scored, from the battle events the clients
// report and the number of frames the relay has sent. Every client steps the same world and
// reports every slot's events, so no single client decides: a slot's score counts once more
// than half of the slots that vote (connected and in sync) reported it at the same step, a
// lone voter's own report being enough. Pure logic: the room hands it the reports and the
// slot states, and asks it after each change.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "net/wire/proto/BattleDataType.pb.h"

class BattleReferee {
 public:
  // OutOfSync: every slot still connected is out of sync, so nothing can be decided any more
  // (the room sees it; the referee only names it).
  enum class End { None, AllScored, AllTimeOver, FrameLimit, OutOfSync };

  BattleReferee(int playerCount, int matchTimeMax, int graceFrames);

  // A report from the client playing `reporterSlot`; `framesSent` bounds the steps that can
  // have happened. Returns false (and logs why) when the report is not taken: out of bounds,
  // or a reporter's second GetScore for one slot. A GetScore whose step differs from another
  // reporter's for the same slot is taken and logged as a suspected desync. A TimeOver
  // counts at once, for the reporter's own slot only.
  bool Report(int reporterSlot, const jproto::BattleEventReportRequest& r, int32_t framesSent, uint64_t connId,
              uint32_t roomUid);
  // Settles the scores a majority of `voters` (by slot: connected and in sync) agrees on.
  // A settled score stays.
  void Decide(const std::vector<bool>& voters);

  // `admitted[s]`: slot s joined the relay at some point; `expected[s]`: its player must still
  // report (logged in, in this room, relay connection live).
  End Check(int32_t framesSent, const std::vector<bool>& admitted, const std::vector<bool>& expected) const;

  // (playerCount - place + 1) * 10 by scoring step, ties to the lower slot; 0 without a score.
  std::vector<int32_t> Scores() const;
  // Every report taken, in arrival order, for the match record.
  const nlohmann::json& Events() const { return events_; }
  int32_t FrameLimit() const;
  static const char* EndName(End e);

 private:
  int playerCount_;
  int matchTimeMax_;
  int graceFrames_;
  std::vector<int32_t> scoreStep_;            // settled, 0: no score yet
  std::vector<std::vector<int32_t>> claims_;  // [scored slot][reporter]: the step reported, 0: none
  std::vector<bool> timeOver_;
  nlohmann::json events_ = nlohmann::json::array();
};
