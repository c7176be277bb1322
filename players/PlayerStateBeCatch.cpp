#include "players/PlayerStateBeCatch.h"

#include "players/PlayerBox.h"
#include "sim/Config.h"

void PlayerStateBeCatch::OnEnter() {
  player->SetAnima(ANIMA_TYPE::beCatch);
  player->enable = false;
}

void PlayerStateBeCatch::Update(BitMask&) {
  PlayerBox* k = player->catcher;
  if (k == nullptr) {
    // Released: fly off with the carrier's last speed and a push to its facing side.
    player->speed = speed;
    player->a = player->a + (isLeft ? Vector2{-500.0f, 0.0f} : Vector2{500.0f, 0.0f});
    player->stateMgr->ChangeState(PlayerStateType::jump);
    return;
  }
  isLeft = k->isLeft;
  speed = k->speed;
  Vector2 hold = k->pos + Vector2{k->catchOffset.x * (k->isLeft ? 1.0f : -1.0f), k->catchOffset.y};
  player->a = Vector2{0.0f, 0.0f};
  // The coming step moves the player onto the hold point.
  Vector2 toHold = hold - player->pos;
  player->speed = Vector2{toHold.x / Config::GAME_STEP_TIME, toHold.y / Config::GAME_STEP_TIME};
  Vector2& s = player->speed;
  if ((player->hitTop && s.y > 0.0f) || (player->hitBottom && s.y < 0.0f)) s.y = 0.0f;
  if ((player->hitLeft && s.x < 0.0f) || (player->hitRight && s.x > 0.0f)) s.x = 0.0f;
}

void PlayerStateBeCatch::OnExit() { player->enable = true; }
