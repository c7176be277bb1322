#pragma once
// The session's engine with the game's root made, an empty scene for views and no wait left
// over from an earlier test (the list of waits is process-wide).
#include "engine/scene/SceneManager.h"
#include "session/GameMain.h"
#include "tests/session/SessionFixture.h"
#include "ui/UIWaiting.h"

class WaitingFixture : public SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    UIWaiting::dataList.clear();
    GameMain::instance();
    SceneManager::StartEmptyScene("Views");
  }
  void TearDown() override {
    UIWaiting::dataList.clear();
    SessionFixture::TearDown();
  }
};
