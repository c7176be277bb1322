#pragma once
// Everything about the current room that outlives a scene change: the players in slot
// order, the relay join block, the room description and the last results. Main thread only,
// except that the relay's socket thread reads a copy of the join block handed to it.
#include <cstdint>
#include <string_view>
#include <vector>

#include "net/proto/BattleDataType.pb.h"
#include "net/proto/RoomDataType.pb.h"
#include "bus/MgrBase.h"
#include "session/BattlePlayerData.h"

class RoomMgr : public MgrBase<RoomMgr> {
 public:
  std::vector<BATTLE_PLAYER_DATA> playerNameList;
  std::vector<uint8_t> authBytes;
  jproto::RoomInfoNotify roomInfoNotify;
  jproto::BattleEndNotify lastBattleEndNotify;

  // The first player whose id is exactly `uid`; a record with neither field set for none.
  BATTLE_PLAYER_DATA FindBattlePlayerData(std::string_view uid) const;

 private:
  friend class MgrBase<RoomMgr>;
  RoomMgr() = default;
};
