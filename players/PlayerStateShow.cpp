/*
 * A posing player brakes to a standstill, including in the frame that releases E.
 */
#include "players/PlayerStateShow.h"

#include "players/PlayerBox.h"

void PlayerStateShow::OnEnter() { player->SetAnima(ANIMA_TYPE::show); }

void PlayerStateShow::Update(BitMask& mask) {
  if (!mask.Check(BitMask::Action::E)) player->stateMgr->ChangeState(PlayerStateType::idle);
  player->CrossToStop();
}
