#pragma once
// One room as the lobby sees it: its description, its members by slot, what the relay told
// about each slot, the referee of its battle and the comparison of its world digests.
// Lobby context only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/wire/proto/RoomDataType.pb.h"
#include "server/lobby/BattleReferee.h"
#include "server/lobby/DigestComparer.h"

class Room {
 public:
  struct Member {
    uint64_t connId = 0;  // 0 once the player left the room (joined again, logged out, closed)
    int64_t accountId = 0;
    std::string name;
    bool admitted = false;  // joined the relay at some point
    bool live = false;      // its relay connection is open now
    int32_t token = 0;      // its relay token, for a join notice sent again
  };

  // The digest interval is the description's (0: none).
  Room(uint64_t serial, jproto::RoomInfoNotify info, std::vector<Member> members, int graceFrames);

  uint64_t Serial() const { return serial_; }
  uint32_t Uid() const { return info_.roomuid(); }
  const jproto::RoomInfoNotify& Info() const { return info_; }
  jproto::RoomInfoNotify& MutableInfo() { return info_; }
  std::vector<Member>& Members() { return members_; }
  const std::vector<Member>& Members() const { return members_; }
  BattleReferee& Referee() { return referee_; }
  DigestComparer& Digests() { return digests_; }
  const DigestComparer& Digests() const { return digests_; }

  // The slot of a connection still in this room, -1 if none.
  int SlotOf(uint64_t connId) const;
  // The relay has answered with the uid and the tokens: the room is open.
  bool Opened() const { return opened_; }
  void SetOpened(int64_t nowMs) {
    opened_ = true;
    openedMs_ = nowMs;
  }
  int64_t OpenedMs() const { return openedMs_; }
  // Nobody can play in it any more: every member left it (a lost relay connection may
  // still come back with its token, so it keeps the room).
  bool Abandoned() const;
  // Frames the relay has sent in the room so far, as it last reported them.
  int32_t FramesSent() const { return framesSent_; }
  void SetFramesSent(int32_t n) { framesSent_ = n; }
  bool Ended() const { return ended_; }
  void SetEnded() { ended_ = true; }

  // By slot: still in the room with a live relay connection.
  std::vector<bool> Connected() const;
  // Compares the digests among the connected slots; the slots marked out of sync by it.
  std::vector<DigestComparer::Mark> CompareDigests();
  // Settles what the connected slots in sync agree on, then whether the match is over:
  // OutOfSync once every connected slot is out of sync.
  BattleReferee::End CheckEnd();

 private:
  uint64_t serial_;
  jproto::RoomInfoNotify info_;
  std::vector<Member> members_;
  BattleReferee referee_;
  DigestComparer digests_;
  bool opened_ = false;
  int64_t openedMs_ = 0;
  bool ended_ = false;
  int32_t framesSent_ = 0;
};
