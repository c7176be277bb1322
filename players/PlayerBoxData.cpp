/*
 * Gates shots and applies damage. TryAtk starts the waits that AtkCdUpt counts down, once per
 * holder of the record: two players sharing it use up a wait of 10 in five steps.
 */
#include "players/PlayerBoxData.h"

#include "bus/BusEvents.h"
#include "bus/JMsg.h"
#include "players/AtkDataMgr.h"
#include "players/PlayerBox.h"
#include "sim/World.h"
#include "sim/Wrap32.h"

PlayerBoxData::PlayerBoxData(PlayerBox* player_) : player(player_) {
  hp = hpMax;
  atkData = player->world.context().atkData.GetData(ATK_TYPE::normal);
}

bool PlayerBoxData::TryAtk() {
  ATK_DATA& d = *atkData;
  if (d.bulletCount < 1 || d.curCdTime > 0) return false;
  d.curCdTime = d.cdTimeMax;
  d.bulletCount = d.bulletCount - 1;
  // Only the last shot starts the refill wait, and only its end reloads.
  if (d.bulletCount <= 0) d.bulletCountCdTime = d.bulletCountCdTimeMax;
  return true;
}

void PlayerBoxData::Hurt(PlayerBox* pCaster, int32_t hurtVal) {
  // Wraps instead of overflowing: a fatal bullet deals the largest int.
  hp = Wrap32::Sub(hp, hurtVal);
  // Exactly 0 survives: hits of 30 take 100 to 10, and the fourth gives -20.
  if (hp < 0) {
    player->Die();
    hp = hpMax;
  }
  NotifyDataUpt();
}

void PlayerBoxData::AtkCdUpt() {
  ATK_DATA& d = *atkData;
  if (d.curCdTime >= 1) d.curCdTime = d.curCdTime - 1;
  if (d.bulletCountCdTime >= 1) {
    d.bulletCountCdTime = d.bulletCountCdTime - 1;
    if (d.bulletCountCdTime <= 0) d.bulletCount = d.bulletCountMax;
  }
}

void PlayerBoxData::NotifyDataUpt() {
  // The queued action keeps a bare pointer, so this object must outlive it.
  PlayerBoxData* self = this;
  player->world.outputs.AddAction([self] { JMsg::instance().SendMsg(GameEvent::PLAYER_DATA_UPT, self); });
}
