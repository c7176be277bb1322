#include "session/RoomMgr.h"

BATTLE_PLAYER_DATA RoomMgr::FindBattlePlayerData(std::string_view uid) const {
  for (const BATTLE_PLAYER_DATA& p : playerNameList)
    if (p.playerUid == uid) return p;
  return {};
}
