/*
 * Fires a bullet on each update with D held that TryAtk allows; releasing D empties the hands.
 */
#include "players/PlayerSubStateAtk.h"

#include "players/PlayerBox.h"
#include "sim/BulletBox.h"
#include "sim/World.h"

void PlayerSubStateAtk::Update(BitMask& t) {
  if (!t.Check(BitMask::Action::D)) {
    player->subStateMgr->ChangeState(PlayerSubStateType::none);
  } else if (player->data->TryAtk()) {
    Atk();
  }
}

void PlayerSubStateAtk::Atk() {
  auto bullet = std::make_unique<BulletBox>(player->pos, 0.25f, 0.25f, true, player->world, STONE_DATA{});
  bullet->SetToLeft(player->isLeft);
  bullet->pCaster = player;
  // The bullet spawns at the shooter's own position, so the shooter goes on its ignore list.
  bullet->AddIgnoreBox(player);
  bullet->SetAtkData(player->data->atkData);
  player->world.AddStaticBox(std::move(bullet));
}
