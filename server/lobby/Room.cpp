#include "server/lobby/Room.h"

Room::Room(uint64_t serial, jproto::RoomInfoNotify info, std::vector<Member> members, int graceFrames)
    : serial_(serial), info_(std::move(info)), members_(std::move(members)),
      referee_(info_.playercount(), info_.matchtimemax(), graceFrames) {}

int Room::SlotOf(uint64_t connId) const {
  if (connId == 0) return -1;
  for (size_t i = 0; i < members_.size(); ++i)
    if (members_[i].connId == connId) return static_cast<int>(i);
  return -1;
}

BattleReferee::End Room::CheckEnd() const {
  std::vector<bool> admitted, expected;
  for (const auto& m : members_) {
    admitted.push_back(m.admitted);
    expected.push_back(m.connId != 0 && m.live);
  }
  return referee_.Check(FramesSent(), admitted, expected);
}

bool Room::Abandoned() const {
  for (const auto& m : members_)
    if (m.connId != 0) return false;
  return true;
}
