/*
 * Switches a standing player's state to jump.
 */
#include "sim/TriggerJump.h"

#include "players/PlayerBox.h"

bool TriggerJump::HitCondition(PlayerBox* player, Vector2 boxPos) {
  // Six points split the edge into fifths.
  return TopEdgeTest(*this, *player, TOP_EDGE_POINTS);
}

void TriggerJump::OnHit(PlayerBox* player) { player->stateMgr->ChangeState(PlayerStateType::jump); }
