/*
 * Answers the lobby's questions about a room by folding per-slot member state into vectors indexed
 * by slot, which the referee and the digest comparison take. CheckEnd combines Connected with the
 * out-of-sync state that the digest comparer holds.
 */
#include "server/lobby/Room.h"

Room::Room(uint64_t serial, jproto::RoomInfoNotify info, std::vector<Member> members, int graceFrames)
    : serial_(serial),
      info_(std::move(info)),
      members_(std::move(members)),
      referee_(info_.playercount(), info_.matchtimemax(), graceFrames),
      digests_(info_.playercount(), info_.digestinterval()) {}

int Room::SlotOf(uint64_t connId) const {
  // A member who left keeps the slot with connId 0, so searching for 0 would match a vacated slot.
  if (connId == 0) return -1;
  for (size_t i = 0; i < members_.size(); ++i)
    if (members_[i].connId == connId) return static_cast<int>(i);
  return -1;
}

std::vector<bool> Room::Connected() const {
  std::vector<bool> connected;
  for (const auto& m : members_) connected.push_back(m.connId != 0 && m.live);
  return connected;
}

std::vector<DigestComparer::Mark> Room::CompareDigests() { return digests_.Compare(Connected(), FramesSent()); }

BattleReferee::End Room::CheckEnd() {
  std::vector<bool> admitted, connected = Connected(), voters;
  bool anyConnected = false, anyVoter = false;
  for (size_t s = 0; s < members_.size(); ++s) {
    admitted.push_back(members_[s].admitted);
    voters.push_back(connected[s] && !digests_.OutOfSync(static_cast<int>(s)));
    anyConnected = anyConnected || connected[s];
    anyVoter = anyVoter || voters[s];
  }
  // Two connected slots, both out of sync, end here without a vote. With nobody connected the
  // referee still decides.
  if (anyConnected && !anyVoter) return BattleReferee::End::OutOfSync;
  referee_.Decide(voters);
  return referee_.Check(FramesSent(), admitted, connected);
}

bool Room::Abandoned() const {
  for (const auto& m : members_)
    if (m.connId != 0) return false;
  return true;
}
