/*
 * Gives out attack records through the base trigger pass, which calls HitCondition and then OnHit
 * from Upt.
 */
#include "sim/BoxRandomItem.h"

#include "players/AtkDataMgr.h"
#include "players/PlayerBox.h"
#include "sim/World.h"

BoxRandomItem::BoxRandomItem(Vector2 pos_, float rwidth_, float rheight_, bool isStatic_, World& w,
                             const STONE_DATA& data_)
    : TriggerBoxBase(pos_, rwidth_, rheight_, isStatic_, w, data_) {
  boxType = BOX_TYPE::randomItem;
  atkType = static_cast<ATK_TYPE>(stoneData.iVal1);
}

void BoxRandomItem::Init() {
  TriggerBoxBase::Init();
  enable = false;
}

void BoxRandomItem::Upt() {
  TriggerBoxBase::Upt();
  // Counts down after the trigger pass, so a pick-up in step s sets 500 and leaves 499; the next
  // one can succeed in step s + 500.
  if (cdTime > 0) cdTime = cdTime - 1;
}

bool BoxRandomItem::HitCondition(PlayerBox* player, Vector2 boxPos) {
  // The base pass already skips hiding players; this repeats the rule for direct callers.
  return CenterDistanceTest(*player, boxPos) && player->MainState() != PlayerStateType::hide;
}

void BoxRandomItem::OnHit(PlayerBox* player) { GetItem(player); }

void BoxRandomItem::GetItem(PlayerBox* player) {
  if (cdTime > 0) return;
  // An unknown type from the level gets a fresh normal record.
  player->data->atkData = world.context().atkData.GetData(atkType);
  cdTime = cdTimeMax;
}
