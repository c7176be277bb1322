#include "players/PlayerSubStateCatch.h"

#include "players/PlayerBox.h"
#include "sim/World.h"

void PlayerSubStateCatch::OnEnter() {
  catchPlayer = nullptr;
  PlayerBox* c = player;
  float x = c->pos.x;
  float y = c->pos.y;
  float w = c->rwidth;
  float h = c->rheight;
  // The window in front, strict on every side; only a candidate's centre counts.
  float left = c->isLeft ? (x - 0.5f) - w : x;
  float right = c->isLeft ? x : (x + w) + 0.5f;
  float bottom = y - 2.0f * h;
  float top = y + 3.0f * h;
  for (Box* box : c->world.alllist()) {
    auto* other = dynamic_cast<PlayerBox*>(box);
    if (other == nullptr || other == c) continue;
    PlayerStateType state = other->MainState();
    if (state == PlayerStateType::die || state == PlayerStateType::hide) continue;
    Vector2 p = other->pos;
    if (left < p.x && p.x < right && bottom < p.y && p.y < top) {
      other->Throw(c);
      // The catcher holds on: nothing collides with it or stands on it until D is released.
      c->enable = false;
      return;
    }
  }
}

void PlayerSubStateCatch::Update(BitMask& t) {
  if (!t.Check(BitMask::Action::D)) player->subStateMgr->ChangeState(PlayerSubStateType::none);
}

void PlayerSubStateCatch::OnExit() {
  if (catchPlayer != nullptr) {
    catchPlayer->catcher = nullptr;
    catchPlayer = nullptr;
  }
  player->enable = true;
}
