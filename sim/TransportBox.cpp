/*
 * Carries a standing player sideways by a fixed step, in a direction chosen at construction.
 */
#include "sim/TransportBox.h"

#include "players/PlayerBox.h"

TransportBox::TransportBox(Vector2 pos_, float rwidth_, float rheight_, bool isStatic_, World& w,
                           const STONE_DATA& data_)
    : TriggerBoxBase(pos_, rwidth_, rheight_, isStatic_, w, data_) {
  // Overrides the argument, so the world applies neither gravity nor collision resolution to it.
  isStatic = true;
  // Zero or negative means right.
  moveToLeft = stoneData.iVal1 > 0;
}

bool TransportBox::HitCondition(PlayerBox* player, Vector2 boxPos) {
  return TopEdgeTest(*this, *player, TopEdgePointCount(rwidth));
}

void TransportBox::OnHit(PlayerBox* player) {
  // World::Update clears these flags before each step's passes.
  if (player->flagMap.count(BOX_TYPE::transpot) != 0) return;
  player->flagMap[BOX_TYPE::transpot] = true;
  // Only the position: the conveyor carries, it does not accelerate.
  player->pos = player->pos + (moveToLeft ? Vector2{-0.03f, 0.0f} : Vector2{0.03f, 0.0f});
}
