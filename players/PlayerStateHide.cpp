#include "players/PlayerStateHide.h"

#include "bus/BusEvents.h"
#include "bus/JMsg.h"
#include "players/PlayerBox.h"

void PlayerStateHide::Update(BitMask& mask) {
  if (mask.Check(BitMask::Action::H)) {
    // Queued again at every hidden frame: the views and the score board just follow.
    player->enable = false;
    player->AddOp([](IBoxView& view) { view.SetSpriteVisible(false); });
    player->AddOp([](IBoxView&) { JMsg::instance().SendMsg(GameEvent::PLAYER_EXIT); });
    return;
  }
  player->enable = true;
  player->AddOp([](IBoxView& view) { view.SetSpriteVisible(true); });
  player->stateMgr->ChangeState(PlayerStateType::idle);
  player->AddOp([](IBoxView&) { JMsg::instance().SendMsg(GameEvent::PLAYER_ENTER); });
}
