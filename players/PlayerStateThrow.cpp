#include "players/PlayerStateThrow.h"

#include "players/PlayerBox.h"
#include "sim/World.h"

void PlayerStateThrow::OnEnter() {
  ignoreFrameCount = 30;
  player->speed = player->speed + Vector2{0.0f, 20.0f};
  player->world.outputs.AddSound("throw");
  player->enable = false;
}

void PlayerStateThrow::Update(BitMask&) {
  // The action byte is not read: a flying player cannot steer, jump or hide.
  ignoreFrameCount = ignoreFrameCount - 1;
  if (ignoreFrameCount <= 0 && player->isStand) {
    player->stateMgr->ChangeState(PlayerStateType::idle);
    return;
  }
  if (ignoreFrameCount <= 0) player->enable = true;
  player->SetAnima(ANIMA_TYPE::jump);
}

void PlayerStateThrow::OnExit() { player->enable = true; }
