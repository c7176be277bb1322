/*
 * Gives the views the logged-in user and the last match's scores, both read from the managers at
 * each call.
 */
#include "session/PlayerRecords.h"

#include "session/RoomMgr.h"
#include "session/UserMgr.h"

void PlayerRecords::Install() {
  static PlayerRecords records;
  IPlayerRecords::Install(&records);
}

// Null while userSelf is empty; the pointer is borrowed, so it must not be kept past a change of
// userSelf.
const User* PlayerRecords::LoggedIn() const { return UserMgr::instance().userSelf.get(); }

std::vector<IPlayerRecords::Score> PlayerRecords::LastResults() const {
  const RoomMgr& room = RoomMgr::instance();
  std::vector<Score> list;
  for (const auto& entry : room.lastBattleEndNotify.resultlist()) {
    BATTLE_PLAYER_DATA player = room.FindBattlePlayerData(entry.herouid());
    if (player.playerName.empty()) continue;  // not a player of this room
    list.push_back({player.playerName, entry.score()});
  }
  return list;
}
