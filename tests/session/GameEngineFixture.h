#pragma once
// A fresh engine on the headless backend for every test, on the game's own assets (cache
// emptied) and components, with the program's log collected instead of printed. Fixtures of the game's
// layers derive from it: Prepare runs just before the engine is made, their own SetUp after
// this one, their own TearDown before this one.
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
#include "session/GameComponents.h"

class GameEngineFixture : public ::testing::Test {
 protected:
  virtual void Prepare() {}

  void SetUp() override {
    Log::SetEcho(false);
    listener = Log::AddListener([this](const std::string& line) {
      std::lock_guard guard(logLock);
      log.push_back(line);
    });
    Resources::SetRoot(std::string(BP_SOURCE_DIR) + "/assets");
    Resources::ClearCache();
    RegisterGameComponents();
    Prepare();
    backend = std::make_unique<HeadlessBackend>(1920, 1080);
    engine = std::make_unique<Engine>();
    FrameLoop::SetBackend(backend.get());
  }

  void TearDown() override {
    engine.reset();
    FrameLoop::SetBackend(nullptr);
    backend.reset();
    Log::RemoveListener(listener);
    Log::SetEcho(true);
  }

  void Frames(int n = 1) {
    for (int i = 0; i < n; ++i) FrameLoop::RunFrame(1.0f / 60.0f);
  }

  bool Logged(const std::string& line) {
    std::lock_guard guard(logLock);
    for (auto& l : log)
      if (l == line) return true;
    return false;
  }
  int LoggedCount(const std::string& part) {
    std::lock_guard guard(logLock);
    int n = 0;
    for (auto& l : log)
      if (l.find(part) != std::string::npos) ++n;
    return n;
  }

  std::unique_ptr<HeadlessBackend> backend;
  std::unique_ptr<Engine> engine;
  std::mutex logLock;
  std::vector<std::string> log;
  int listener = 0;
};
