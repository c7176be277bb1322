#include "sim/BoxShooter.h"

#include <memory>

#include "players/AtkDataMgr.h"
#include "sim/BulletBox.h"
#include "sim/World.h"

BoxShooter::BoxShooter(Vector2 pos_, float rwidth_, float rheight_, bool isStatic_, World& w, const STONE_DATA& data_)
    : Box(pos_, rwidth_, rheight_, isStatic_, w, data_) {
  // The side comes from the stone's parameter, not from its kind.
  toLeft = stoneData.iVal1 > 0;
}

void BoxShooter::Upt() {
  Box::Upt();
  int32_t t = time;
  time = t + 1;
  if (t == 100) {
    time = 0;
    Shoot();
  }
}

void BoxShooter::Shoot() {
  auto bullet = std::make_unique<BulletBox>(pos, 0.5f, 0.5f, true, world, STONE_DATA{});
  bullet->SetToLeft(toLeft);
  // The record is kept as it is: a shooter's bullet lives until it hits or leaves the world,
  // at its base speed, and deals the normal record's damage.
  bullet->atkData = world.context().atkData.GetData(ATK_TYPE::normal);
  bullet->AddIgnoreBox(this);
  // Fired during the static pass: the bullet runs its own hooks later in the same pass.
  world.AddStaticBox(std::move(bullet));
}
