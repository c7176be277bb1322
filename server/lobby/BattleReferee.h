#pragma once
// Decides when a match is over and what each slot scored, from the battle events the clients
// report and the number of frames the relay has sent. Pure logic: the room hands it the
// reports and the slot states, and asks it after each change.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "net/wire/proto/BattleDataType.pb.h"

class BattleReferee {
 public:
  enum class End { None, AllScored, AllTimeOver, FrameLimit };

  BattleReferee(int playerCount, int matchTimeMax, int graceFrames);

  // A report from the client playing `reporterSlot`; `framesSent` bounds the steps that can
  // have happened. Returns false (and logs why) when the report does not count.
  bool Report(int reporterSlot, const jproto::BattleEventReportRequest& r, int32_t framesSent,
              uint64_t connId, uint32_t roomUid);

  // `admitted[s]`: slot s joined the relay at some point; `expected[s]`: its player must still
  // report (logged in, in this room, relay connection live).
  End Check(int32_t framesSent, const std::vector<bool>& admitted, const std::vector<bool>& expected) const;

  // (playerCount - place + 1) * 10 by scoring step, ties to the lower slot; 0 without a score.
  std::vector<int32_t> Scores() const;
  // Every report that counted, in arrival order, for the match record.
  const nlohmann::json& Events() const { return events_; }
  int32_t FrameLimit() const;
  static const char* EndName(End e);

 private:
  int playerCount_;
  int matchTimeMax_;
  int graceFrames_;
  std::vector<int32_t> scoreStep_;  // 0: no score yet
  std::vector<bool> timeOver_;
  nlohmann::json events_ = nlohmann::json::array();
};
