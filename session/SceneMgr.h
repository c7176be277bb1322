#pragma once
// Turns the notice that a scene has loaded (a LoadTrigger's) into that scene's views and,
// for the match scene, the start of the match host. Main thread only.
#include "bus/MgrBase.h"

class Object;

class SceneMgr : public MgrBase<SceneMgr> {
 public:
  // Listens for both LOAD_EVENT values.
  void Init() override;

  // The match scene: `obj` is the object that carries the match host.
  void LoadGameSceneOK(Object* obj);
  // The main menu scene.
  void LoadMainSceneOK(Object* obj);

 private:
  friend class MgrBase<SceneMgr>;
  SceneMgr() = default;
};
