/*
 * Kicks the player upwards on entry, then steers in the air until isStand hands over to idle.
 */
#include "players/PlayerStateJump.h"

#include "players/PlayerBox.h"
#include "sim/World.h"

using Bit = BitMask::Action;

void PlayerStateJump::OnEnter() {
  // The kick acts in the coming integration: about 13.4 upwards after the first step.
  player->a = player->a + Vector2{0.0f, 700.0f};
  player->world.outputs.AddSound("jump");
}

void PlayerStateJump::Update(BitMask& mask) {
  if (player->isStand) {
    player->stateMgr->ChangeState(PlayerStateType::idle);
    return;
  }
  if (mask.Check(Bit::A)) {
    player->Move(true);
  } else if (mask.Check(Bit::B)) {
    player->Move(false);
  }
  // Queued after the animation Move sets, so a player holding another ends on catchIdle, not jump.
  bool catching = player->SubState() == PlayerSubStateType::catchOther;
  player->SetAnima(catching ? ANIMA_TYPE::catchIdle : ANIMA_TYPE::jump);
}
