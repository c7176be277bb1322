#include "players/PlayerStateIdle.h"

#include "players/PlayerBox.h"

using Bit = BitMask::Action;

void PlayerStateIdle::Update(BitMask& mask) {
  PlayerSubStateType sub = player->SubState();
  bool holding = sub == PlayerSubStateType::catchOther || sub == PlayerSubStateType::atk;
  player->SetAnima(holding ? ANIMA_TYPE::catchIdle : ANIMA_TYPE::idle);
  if (mask.Check(Bit::E)) {
    player->stateMgr->ChangeState(PlayerStateType::show);
    return;
  }
  if (mask.Check(Bit::A) || mask.Check(Bit::B)) player->stateMgr->ChangeState(PlayerStateType::move);
  // Also after the change to move: A with C ends the frame in jump.
  if (mask.Check(Bit::C)) player->stateMgr->ChangeState(PlayerStateType::jump);
  // Brakes in this frame whatever state the changes above reached.
  player->CrossToStop();
}
