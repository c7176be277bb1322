#pragma once
// The sub-state machine of one player: what its hands are doing.
#include "players/PlayerStateType.h"
#include "players/PlayerSubStateBase.h"
#include "players/StateMgr.h"

class PlayerSubStateMgr : public StateMgr<PlayerSubStateType, PlayerSubStateBase, BitMask> {
 public:
  explicit PlayerSubStateMgr(PlayerBox* p);
  void Init();

  PlayerBox* player;
};
