#pragma once
// One room as the lobby sees it: its description, its members by slot, what the relay told
// about each slot, and the referee of its battle. Lobby context only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/wire/proto/RoomDataType.pb.h"
#include "server/lobby/BattleReferee.h"

class Room {
 public:
  struct Member {
    uint64_t connId = 0;      // 0 once the player left the room (joined again, logged out, closed)
    int64_t accountId = 0;
    std::string name;
    bool admitted = false;    // joined the relay at some point
    bool live = false;        // its relay connection is open now
    int32_t token = 0;        // its relay token, for a join notice sent again
  };

  Room(uint64_t serial, jproto::RoomInfoNotify info, std::vector<Member> members, int graceFrames);

  uint64_t Serial() const { return serial_; }
  uint32_t Uid() const { return info_.roomuid(); }
  const jproto::RoomInfoNotify& Info() const { return info_; }
  jproto::RoomInfoNotify& MutableInfo() { return info_; }
  std::vector<Member>& Members() { return members_; }
  const std::vector<Member>& Members() const { return members_; }
  BattleReferee& Referee() { return referee_; }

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

  BattleReferee::End CheckEnd() const;

 private:
  uint64_t serial_;
  jproto::RoomInfoNotify info_;
  std::vector<Member> members_;
  BattleReferee referee_;
  bool opened_ = false;
  int64_t openedMs_ = 0;
  bool ended_ = false;
  int32_t framesSent_ = 0;
};
