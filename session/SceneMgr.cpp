#include "session/SceneMgr.h"

#include "base/Log.h"
#include "bus/JMsg.h"
#include "engine/scene/Object.h"

void SceneMgr::Init() {
  JMsg::instance().ListenMsg(LOAD_EVENT::GAME_SCENE_LOAD_OK, this, &SceneMgr::LoadGameSceneOK);
  JMsg::instance().ListenMsg(LOAD_EVENT::MAIN_SCENE_LOAD_OK, this, &SceneMgr::LoadMainSceneOK);
}

void SceneMgr::LoadGameSceneOK(Object* obj) {
  if (!obj) return;
  Log::Info("game scene loaded on {0}", obj->name());
}

void SceneMgr::LoadMainSceneOK(Object* obj) {
  if (!obj) return;
  Log::Info("main scene loaded on {0}", obj->name());
}
