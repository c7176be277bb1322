/*
 * Ignores the mask; idle's own update first runs a frame later.
 */
#include "players/PlayerStateDie.h"

#include "players/PlayerBox.h"

void PlayerStateDie::Update(BitMask&) { player->stateMgr->ChangeState(PlayerStateType::idle); }
