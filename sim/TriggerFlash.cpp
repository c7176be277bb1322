/*
 * Moves a nearby player to the stone's target.
 */
#include "sim/TriggerFlash.h"

#include "players/PlayerBox.h"

void TriggerFlash::Init() {
  TriggerBoxBase::Init();
  // Collision skips disabled boxes; the trigger pass still runs.
  enable = false;
  targetPos = stoneData.vec;
}

bool TriggerFlash::HitCondition(PlayerBox* player, Vector2 boxPos) { return CenterDistanceTest(*player, boxPos); }

void TriggerFlash::OnHit(PlayerBox* player) { player->pos = targetPos; }
