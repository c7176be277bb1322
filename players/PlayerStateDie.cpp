#include "PlayerStateDie.h"

#include "PlayerBox.h"

void PlayerStateDie::Update(BitMask&) { player->stateMgr->ChangeState(PlayerStateType::idle); }
