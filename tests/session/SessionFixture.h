#pragma once
// A fresh engine on the headless backend for every test, on the game's own assets, with the
// program's log collected, the settings at their defaults and no root yet. Managers and the
// bus are process-wide and stay from test to test, as they would in the program.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "app/ScriptRunner.h"
#include "base/Log.h"
#include "engine/headless/HeadlessBackend.h"
#include "engine/scene/Engine.h"
#include "engine/scene/FrameLoop.h"
#include "engine/scene/Resources.h"
#include "engine/scene/SceneManager.h"
#include "session/ConfigSettings.h"
#include "session/GameMain.h"

class SessionFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::SetEcho(false);
    listener = Log::AddListener([this](const std::string& line) {
      std::lock_guard guard(logLock);
      log.push_back(line);
    });

    Resources::SetRoot(BP_SOURCE_DIR "/assets");
    ConfigSettings::Reset();
    GameMain::ForgetQuit();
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
    ConfigSettings::Reset();
  }

  void Frames(int n = 1) {
    for (int i = 0; i < n; ++i) FrameLoop::RunFrame(1.0f / 60.0f);
  }

  // Runs script lines through the real script runner (touches go through the hit test);
  // returns its status, with what it reported in `scriptErr`.
  int Script(const std::string& text) {
    std::ostringstream out, err;
    ScriptRunner runner(out, err);
    runner.SetRealTime(false);
    int status = runner.Run(text, "test.script");
    scriptErr = err.str();
    return status;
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
  std::string scriptErr;
  int listener = 0;
};
