#pragma once
// Everything about the current room that outlives a scene change: the players in slot
// order, the relay join block, the room description and the last results. Main thread only,
// except that the relay's socket thread reads a copy of the join block handed to it.
#include <cstdint>
#include <string_view>
#include <vector>

#include "bus/MgrBase.h"
#include "net/wire/proto/BattleDataType.pb.h"
#include "net/wire/proto/RoomDataType.pb.h"
#include "session/BattlePlayerData.h"

class RoomMgr : public MgrBase<RoomMgr> {
 public:
  std::vector<BATTLE_PLAYER_DATA> playerNameList;
  std::vector<uint8_t> authBytes;
  jproto::RoomInfoNotify roomInfoNotify;
  jproto::BattleEndNotify lastBattleEndNotify;

  // The first player whose id is exactly `uid`; a record with neither field set for none.
  BATTLE_PLAYER_DATA FindBattlePlayerData(std::string_view uid) const;

  // Listens for the room description, the room joined and the results.
  void Init() override;
  // The join block is built, and the match scene loads once the room has been described.
  void HnadleJoinRoomNotify(const jproto::JoinRoomNotify& pkt);
  // Kept as the room description; the player list changes only when its two lists agree.
  void HnadleRoomInfoNotify(const jproto::RoomInfoNotify& pkt);
  // Kept as the last results; GameEvent::GAME_OVER ends the match.
  void HandleBattleEndNotify(const jproto::BattleEndNotify& pkt);

  // A join request is on its way: the next match scene waits for the next room description.
  void OnJoinRequest();

 private:
  void LoadGameScene();

  // A room description has arrived since the last join request. Servers send it before the
  // room joined, but one that sends it after must not start the match with the previous
  // room's level and players (out of step with every peer): the scene then waits for it.
  bool roomInfoSinceRequest = true;
  bool gameScenePending = false;

  friend class MgrBase<RoomMgr>;
  RoomMgr() = default;
};
