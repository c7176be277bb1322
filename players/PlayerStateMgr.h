#pragma once
// The main state machine of one player: what the body is doing.
#include "players/PlayerStateBase.h"
#include "players/PlayerStateType.h"
#include "players/StateMgr.h"

class PlayerStateMgr : public StateMgr<PlayerStateType, PlayerStateBase, BitMask> {
 public:
  explicit PlayerStateMgr(PlayerBox* p);
  void InitStateDict();

  PlayerBox* player;
};
