/*
 * Stores what the lobby sends about the room and decides when the match scene may load. A join and
 * a room description newer than the last request are both needed, and two flags let them come in
 * either order: the later one starts the load. Results are stored before GAME_OVER is sent, so its
 * listeners can read them.
 */
#include "session/RoomMgr.h"

#include "base/Log.h"
#include "bus/JMsg.h"
#include "engine/scene/SceneManager.h"
#include "net/wire/JoinBlock.h"

BATTLE_PLAYER_DATA RoomMgr::FindBattlePlayerData(std::string_view uid) const {
  for (const BATTLE_PLAYER_DATA& p : playerNameList)
    if (p.playerUid == uid) return p;
  return {};
}

void RoomMgr::Init() {
  JMsg& bus = JMsg::instance();
  bus.ListenMsg(PKT_TYPE::RoomInfoNotify, this, &RoomMgr::HnadleRoomInfoNotify);
  bus.ListenMsg(PKT_TYPE::JoinRoomNotify, this, &RoomMgr::HnadleJoinRoomNotify);
  bus.ListenMsg(PKT_TYPE::BattleEndNotify, this, &RoomMgr::HandleBattleEndNotify);
}

void RoomMgr::OnJoinRequest() {
  roomInfoSinceRequest = false;
  // A load still pending from an earlier join is dropped, or the next room description would start
  // it before the new join is answered.
  gameScenePending = false;
}

void RoomMgr::HnadleJoinRoomNotify(const jproto::JoinRoomNotify& pkt) {
  Log::Info("roomuid:{0}", pkt.roomuid());  // never the token: it admits to the match
  authBytes = JoinBlock::Build(pkt.token(), pkt.roomuid());
  if (roomInfoSinceRequest) {
    LoadGameScene();
  } else {
    gameScenePending = true;
  }
}

void RoomMgr::HnadleRoomInfoNotify(const jproto::RoomInfoNotify& pkt) {
  roomInfoNotify = pkt;
  roomInfoSinceRequest = true;
  // Names and ids are paired by index: with 3 names and 2 ids, the third name would have no id to
  // read.
  if (pkt.playeruidlist_size() == pkt.playernamelist_size()) {
    playerNameList.clear();
    for (int i = 0; i < pkt.playernamelist_size(); ++i) {
      playerNameList.push_back(BATTLE_PLAYER_DATA{pkt.playernamelist(i), pkt.playeruidlist(i)});
    }
  } else {
    Log::Err("room info: {0} names for {1} ids, the player list stays", pkt.playernamelist_size(),
             pkt.playeruidlist_size());
  }
  if (gameScenePending) {
    gameScenePending = false;
    LoadGameScene();
  }
}

void RoomMgr::HandleBattleEndNotify(const jproto::BattleEndNotify& pkt) {
  lastBattleEndNotify = pkt;
  if (pkt.resultlist_size() > 0) Log::Info("======>{0}", pkt.resultlist(0).score());
  JMsg::instance().SendMsg(GameEvent::GAME_OVER);
}

void RoomMgr::LoadGameScene() { SceneManager::LoadSceneAsync("GameScene"); }
