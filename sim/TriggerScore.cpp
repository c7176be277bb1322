/*
 * Lets a nearby player score without blocking movement.
 */
#include "sim/TriggerScore.h"

#include "players/PlayerBox.h"

void TriggerScore::Init() {
  TriggerBoxBase::Init();
  // Keeps collision off; Upt still tests players.
  enable = false;
}

bool TriggerScore::HitCondition(PlayerBox* player, Vector2 boxPos) { return CenterDistanceTest(*player, boxPos); }

void TriggerScore::OnHit(PlayerBox* player) { player->GetScore(); }
