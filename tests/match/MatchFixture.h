#pragma once
// The real headless engine with the game's assets and its application root, a scene with a
// camera and a canvas (as the match scenes have), and a match host whose relay transport the
// test scripts: what the test pushes arrives, what the host sends is kept.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/Log.h"
#include "engine/headless/HeadlessBackend.h"
#include "engine/render/Camera.h"
#include "engine/scene/Engine.h"
#include "engine/scene/FrameLoop.h"
#include "engine/scene/Object.h"
#include "engine/scene/Resources.h"
#include "engine/scene/SceneManager.h"
#include "engine/ui/Canvas.h"
#include "match/CUIController.h"
#include "match/GameMono.h"
#include "session/ConfigSettings.h"
#include "session/GameMain.h"
#include "session/RoomMgr.h"
#include "tests/relay/ScriptedSocket.h"
#include "tests/session/GameEngineFixture.h"
#include "view/BoxMono.h"

// A scripted transport that can hold a catch-up run: the run's worker asks for more bytes
// after every frame, and waits here while the gate is closed.
class GatedSocket : public ScriptedSocket {
 public:
  explicit GatedSocket(std::thread::id mainThread) : main(mainThread) {}
  Bytes RecvData() override {
    if (std::this_thread::get_id() != main) {
      std::unique_lock lock(gateLock);
      ++workerCalls;
      gateChanged.notify_all();
      gateChanged.wait(lock, [this] { return open; });
    }
    return ScriptedSocket::RecvData();
  }
  void Close() {
    std::lock_guard lock(gateLock);
    open = false;
  }
  void Open() {
    std::lock_guard lock(gateLock);
    open = true;
    gateChanged.notify_all();
  }
  // Waits until the worker has asked for bytes (it is then held at the gate).
  bool WaitForWorker() {
    std::unique_lock lock(gateLock);
    return gateChanged.wait_for(lock, std::chrono::seconds(10), [this] { return workerCalls > 0; });
  }

 private:
  std::thread::id main;
  std::mutex gateLock;
  std::condition_variable gateChanged;
  bool open = true;
  int workerCalls = 0;
};

class MatchFixture : public GameEngineFixture {
 protected:
  void Prepare() override {
    ConfigSettings::Reset();
    CUIController::b = BitMask{};
    RoomMgr::instance().playerNameList.clear();
  }

  void SetUp() override {
    GameEngineFixture::SetUp();
    GameMain::ForgetQuit();
    ASSERT_NE(GameMain::instance(), nullptr);
    GameMono::SetRelaySocketFactory([this](bool) {
      auto s = std::make_unique<GatedSocket>(std::this_thread::get_id());
      socket = s.get();
      return std::unique_ptr<IRelaySocket>(std::move(s));
    });
    SceneManager::StartEmptyScene("MatchTest");
    camera = Object::Create("camera");
    camera->localPosition = {0.0f, 2.0f, -6.0f};
    camera->AddComponent<Camera>();
    Object* canvas = Object::Create("UICanvas");
    canvas->AddComponent<Canvas>();
  }

  void TearDown() override {
    GameEngineFixture::TearDown();
    GameMono::SetRelaySocketFactory({});
    ConfigSettings::Reset();
  }

  // A room as the lobby describes it.
  static jproto::RoomInfoNotify Room(int playerCount, int stageId = 0) {
    jproto::RoomInfoNotify room = GameMono::DebugRoom();
    room.set_playercount(playerCount);
    room.set_stageid(stageId);
    return room;
  }

  // Adds and starts a host on the camera; outside debug mode it plays `room`.
  GameMono* StartHost(bool debug, const jproto::RoomInfoNotify& room = Room(2)) {
    if (!debug) RoomMgr::instance().roomInfoNotify = room;
    GameMono* host = camera->AddComponent<GameMono>();
    host->SetDebug(debug);
    host->SetIgnoreRedLight(true);
    host->Set(ConfigSettings::RELAY_SVR_ADDR, ConfigSettings::RELAY_SVR_PORT, {});
    Frames(1);
    return host;
  }

  // `count` frames of `playerCount` bytes, each byte `b`.
  static ScriptedSocket::Bytes FramesOf(int count, int playerCount, uint8_t b) {
    return ScriptedSocket::Bytes(static_cast<size_t>(count * playerCount), b);
  }

  Object* camera = nullptr;
  GatedSocket* socket = nullptr;
};
