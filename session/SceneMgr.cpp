/*
 * Each of the two load events leads to its own setup: the match scene gets a host component and
 * its views, the main scene only views.
 */
#include "session/SceneMgr.h"

#include "base/Log.h"
#include "bus/JMsg.h"
#include "engine/scene/Object.h"
#include "match/GameMono.h"
#include "session/ConfigSettings.h"
#include "session/RoomMgr.h"
#include "ui/UIBarrage.h"
#include "ui/UIController.h"
#include "ui/UIMain.h"
#include "ui/UIMgr.h"
#include "ui/UIReport.h"
#include "ui/UISync.h"

void SceneMgr::Init() {
  JMsg::instance().ListenMsg(LOAD_EVENT::GAME_SCENE_LOAD_OK, this, &SceneMgr::LoadGameSceneOK);
  JMsg::instance().ListenMsg(LOAD_EVENT::MAIN_SCENE_LOAD_OK, this, &SceneMgr::LoadMainSceneOK);
}

void SceneMgr::LoadGameSceneOK(Object* obj) {
  // Without an object nothing can carry the host, so the match views are not opened either.
  if (!obj) return;
  // The match host on the trigger's object (the camera, which its follower moves).
  GameMono* host = obj->AddComponent<GameMono>();
  // RoomMgr builds authBytes before it asks for the match scene, so the block is ready here.
  host->Set(ConfigSettings::RELAY_SVR_ADDR, ConfigSettings::RELAY_SVR_PORT, RoomMgr::instance().authBytes);
  UIMgr::instance().OpenUI<UIBarrage>();
  UIMgr::instance().OpenUI<UIController>();
  UIMgr::instance().OpenUI<UISync>();
}

void SceneMgr::LoadMainSceneOK(Object* obj) {
  UIMgr::instance().OpenUI<UIMain>();
  UIMgr::instance().OpenUI<UIReport>();
}
