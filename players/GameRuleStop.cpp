#include "players/GameRuleStop.h"

#include "bus/BusEvents.h"
#include "net/wire/proto/RoomDataType.pb.h"
#include "players/PlayerBox.h"
#include "sim/Config.h"
#include "sim/World.h"
#include "sim/Wrap32.h"

GameRuleStop::GameRuleStop(const jproto::RoomInfoNotify& roomInfoNotify)
    : random(roomInfoNotify.randidx()),
      iVal1(roomInfoNotify.ival1()),
      iVal2(roomInfoNotify.ival2()),
      roomInfo(roomInfoNotify) {}

IGameRule* GameRuleStop::SetWorld(World* w) {
  w->host().OpenRedLightView();
  world = w;
  // Room data comes from outside: the clock wraps instead of overflowing.
  frameCount = Wrap32::Mul(roomInfo.matchtimemax(), Config::ONE_SEC_FRAME);
  CalcNextRedFrame();
  return this;
}

void GameRuleStop::CalcNextRedFrame() {
  nextRedFrame = Wrap32::Sub(frameCount, Wrap32::Mul(random.GetRandom(iVal1, iVal2), Config::ONE_SEC_FRAME));
}

void GameRuleStop::Upt() {
  if (isOver) return;
  frameCount = Wrap32::Sub(frameCount, 1);
  if (frameCount == nextRedFrame) RedLight();
  if (frameCount <= 0 && !world->host().isDebug()) {
    isOver = true;
    OnGameOver();
  }
}

void GameRuleStop::RedLight() {
  CalcNextRedFrame();
  world->outputs.AddRedLight();
  // Everyone not holding the show pose goes back to the start; the walk follows the
  // combined order, so with the host's flag set it ends at the first player it would punish.
  bool ignore = world->host().isIgnoreRedLight();
  for (Box* box : world->alllist()) {
    if (box->boxType != BOX_TYPE::player) continue;
    auto* player = static_cast<PlayerBox*>(box);
    if (player->MainState() == PlayerStateType::show) continue;
    if (ignore) break;
    player->Die();
  }
}

void GameRuleStop::OnGameOver() {
  // Each client reports the end of the match time for its own player only.
  PlayerBox* player = world->Player(world->host().currPlayerId());
  if (player == nullptr) return;
  SendEvent(player, BATTLE_EVENT::TimeOver, 0);
}

void GameRuleStop::SendEvent(PlayerBox* player, BATTLE_EVENT gEvent, int iVal) {
  switch (gEvent) {
    case BATTLE_EVENT::TimeOver:
      world->outputs.AddBattleReport(BATTLE_EVENT::TimeOver, player->id, world->updateIdx, 0);
      break;
    case BATTLE_EVENT::GetScore: {
      player->stateMgr->ChangeState(PlayerStateType::win);
      int32_t ranked = 0;
      for (auto& p : world->playerList) {
        if (static_cast<const PlayerBox&>(*p).rank > 0) ranked = ranked + 1;
      }
      player->rank = 1 + ranked;
      world->outputs.AddBattleReport(BATTLE_EVENT::GetScore, player->id, world->updateIdx, iVal);
      break;
    }
    default: break;
  }
}
