/*
 * Does all its work on entry and never asks for another state.
 */
#include "players/PlayerStateWin.h"

#include "players/PlayerBox.h"

void PlayerStateWin::OnEnter() {
  player->speed = Vector2{0.0f, 0.0f};
  player->enable = false;
  player->AddOp([](IBoxView& view) { view.SetViewActive(false); });
}
