/*
 * Picks one outcome per frame in the order C, E, A, B, so A with B runs left.
 */
#include "players/PlayerStateMove.h"

#include "players/PlayerBox.h"

using Bit = BitMask::Action;

void PlayerStateMove::Update(BitMask& mask) {
  // Stands apart from the chain below: D with C starts the catch and also jumps.
  if (mask.Check(Bit::D)) player->subStateMgr->ChangeState(PlayerSubStateType::catchOther);
  if (mask.Check(Bit::C)) {
    player->stateMgr->ChangeState(PlayerStateType::jump);
  } else if (mask.Check(Bit::E)) {
    player->stateMgr->ChangeState(PlayerStateType::show);
  } else if (mask.Check(Bit::A)) {
    player->Move(true);
  } else if (mask.Check(Bit::B)) {
    player->Move(false);
  } else {
    player->stateMgr->ChangeState(PlayerStateType::idle);
  }
}
