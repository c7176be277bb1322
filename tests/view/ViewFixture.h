#pragma once
// The real headless engine with the game's own assets, a world built from a level, and a
// match host that keeps the queued actions until the test runs them (as the game's host
// does once per rendered frame).
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Log.h"
#include "engine/headless/HeadlessBackend.h"
#include "engine/scene/Engine.h"
#include "engine/scene/FrameLoop.h"
#include "engine/scene/Resources.h"
#include "net/wire/proto/RoomDataType.pb.h"
#include "sim/World.h"
#include "sim/level/LevelLoader.h"
#include "tests/session/GameEngineFixture.h"
#include "tests/sim/RecordingHost.h"
#include "view/BoxMono.h"
#include "view/JRender.h"

// Runs queued actions until none is left, so that views an action makes are ready at once.
class QueueHost : public RecordingHost {
 public:
  QueueHost() {
    ignoreRedLight = true;
    debug = true;
  }
  void RunActions() {
    do {
      RecordingHost::RunActions();
    } while (!actions.empty());
  }
};

class ViewFixture : public GameEngineFixture {
 protected:
  void Prepare() override { BoxMono::ResetColorDict(); }

  void SetUp() override {
    GameEngineFixture::SetUp();
    room.set_randidx(1);
    room.set_ival1(20);
    room.set_ival2(30);
    room.set_matchtimemax(120);
    room.set_playercount(2);
  }

  void TearDown() override {
    world.reset();
    GameEngineFixture::TearDown();
    BoxMono::ResetColorDict();
    Resources::ClearCache();
  }

  // A world on a bundled level (its stones in level order) with `players` players; the
  // views of the level's boxes exist once RunHost has run.
  void Build(const std::string& level, int players) {
    auto data = LevelLoader::Load(Resources::FileFor("stage/" + level, ".json").string());
    ASSERT_TRUE(data);
    auto bridge = std::make_unique<JRender>();
    render = bridge.get();
    world = std::make_unique<World>(room, host, WorldContext::Process(), std::move(bridge));
    host.world = world.get();
    for (const auto& stone : data->stones) world->AddStaticBox(stone);
    for (int id = 0; id < players; ++id) world->AddPlayerBox(id);
  }

  // One rendered frame of the host: queued actions, the view pass, retired boxes let go.
  void HostFrame() {
    host.RunActions();
    render->OpUpdate();
    render->RenderUpdate();
    world->ReleaseRetired();
    FrameLoop::RunFrame(1.0f / 60.0f);
  }

  jproto::RoomInfoNotify room;
  QueueHost host;
  std::unique_ptr<World> world;
  JRender* render = nullptr;
};
