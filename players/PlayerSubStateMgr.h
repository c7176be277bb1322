#pragma once
// The sub-state machine of one player: what its hands are doing.
#include "PlayerStateType.h"
#include "PlayerSubStateBase.h"
#include "StateMgr.h"

class PlayerSubStateMgr : public StateMgr<PlayerSubStateType, PlayerSubStateBase, BitMask> {
 public:
  explicit PlayerSubStateMgr(PlayerBox* p);
  void Init();

  PlayerBox* player;
};
