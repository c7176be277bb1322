/*
 * Tests built on the fixture drive time themselves: Frames runs the loop a given number of times
 * at a fixed step, and Logged then looks for a whole message among those collected.
 */
#pragma once
// A fresh engine on the headless backend for every test, with the test assets as the
// assets root and the log collected instead of printed.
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

class EngineFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::SetEcho(false);
    listener = Log::AddListener([this](Log::Level level, const std::string& message, const std::string&) {
      std::lock_guard guard(logLock);
      log.push_back(message);
    });
    Resources::SetRoot(BP_ENGINE_TEST_DATA);
    backend = std::make_unique<HeadlessBackend>(1920, 1080);
    engine = std::make_unique<Engine>();
    FrameLoop::SetBackend(backend.get());
  }

  void TearDown() override {
    // The engine is destroyed before the backend, and the listener goes after both, so messages
    // logged during shutdown still reach a live log.
    engine.reset();
    backend.reset();
    Log::RemoveListener(listener);
    Log::SetEcho(true);
  }

  void Frames(int n, float dt = 1.0f / 60.0f) {
    for (int i = 0; i < n; ++i) FrameLoop::RunFrame(dt);
  }

  bool Logged(const std::string& line) {
    // The listener may run on another thread, so reading the log takes the same lock as adding to
    // it.
    std::lock_guard guard(logLock);
    for (auto& l : log)
      if (l == line) return true;
    return false;
  }

  std::unique_ptr<HeadlessBackend> backend;
  std::unique_ptr<Engine> engine;
  std::mutex logLock;
  std::vector<std::string> log;
  int listener = 0;
};
