#pragma once
// The main state machine of one player: what the body is doing.
#include "PlayerStateBase.h"
#include "PlayerStateType.h"
#include "StateMgr.h"

class PlayerStateMgr : public StateMgr<PlayerStateType, PlayerStateBase, BitMask> {
 public:
  explicit PlayerStateMgr(PlayerBox* p);
  void InitStateDict();

  PlayerBox* player;
};
