#pragma once
// A fresh engine on the headless backend for every test, on the game's own assets, with the
// program's log collected, the settings at their defaults and no root yet. Managers and the
// bus are process-wide and stay from test to test, as they would in the program.
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ScriptRunner.h"
#include "base/Log.h"
#include "engine/headless/HeadlessBackend.h"
#include "engine/scene/Engine.h"
#include "engine/scene/FrameLoop.h"
#include "engine/scene/Resources.h"
#include "engine/scene/SceneManager.h"
#include "match/LocalInput.h"
#include "session/ConfigSettings.h"
#include "session/GameMain.h"
#include "tests/session/GameEngineFixture.h"

class SessionFixture : public GameEngineFixture {
 protected:
  void Prepare() override {
    ConfigSettings::Reset();
    GameMain::ForgetQuit();
  }

  void TearDown() override {
    GameEngineFixture::TearDown();
    ConfigSettings::Reset();
  }

  // Runs script lines through the real script runner (touches go through the hit test);
  // returns its status, with what it reported in `scriptErr`.
  int Script(const std::string& text) {
    std::ostringstream out, err;
    ScriptRunner runner(out, err);
    runner.SetRealTime(false);
    runner.SetBindingChecker({[](const std::string& a, const std::string& s, std::string& e) {
                                return LocalInput::CheckBinding(a, s, false, e);
                              },
                              [](const std::string& a, const std::string& s, std::string& e) {
                                return LocalInput::CheckBinding(a, s, true, e);
                              }});
    int status = runner.Run(text, "test.script");
    scriptErr = err.str();
    return status;
  }

  std::string scriptErr;
};
