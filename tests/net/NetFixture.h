#pragma once
// A headless engine (for the frame loop's queue, routines and the running time), the program
// log collected, a hand-set Unix clock, and helpers that pump frames until something holds.
// Every wait has a limit, so a broken connection fails the test instead of hanging it.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/Log.h"
#include "base/ThreadMgr.h"
#include "engine/headless/HeadlessBackend.h"
#include "engine/scene/Engine.h"
#include "engine/scene/FrameLoop.h"
#include "engine/scene/Routines.h"
#include "engine/scene/Time.h"
#include "net/JConnecter.h"

class NetFixture : public ::testing::Test {
 protected:
  static constexpr std::chrono::milliseconds kLimit{10000};

  void SetUp() override {
    Log::SetEcho(false);
    listener = Log::AddListener([this](const std::string& line) {
      std::lock_guard<std::mutex> guard(logLock);
      log.push_back(line);
    });
    backend = std::make_unique<HeadlessBackend>(1920, 1080);
    engine = std::make_unique<Engine>();
    FrameLoop::SetBackend(backend.get());
    JConnecter::SetLoggedIn(false);
    threadsBefore = ThreadMgr::instance().GetThreadCount();
  }

  void TearDown() override {
    JConnecter::SetLoggedIn(false);
    engine.reset();
    FrameLoop::SetBackend(nullptr);
    backend.reset();
    Log::RemoveListener(listener);
    Log::SetEcho(true);
  }

  // Runs frames (a 60th of a second of engine time each, a few real milliseconds apart) until
  // `done` holds or the limit passes.
  bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kLimit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      FrameLoop::RunFrame(1.0f / 60.0f);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) FrameLoop::RunFrame(1.0f / 60.0f);
  }

  // Waits until both I/O threads of `c` have taken `n` more steps than now.
  static bool WaitSteps(const JConnecter& c, int n) {
    int send = c.SendSteps() + n;
    int recv = c.RecvSteps() + n;
    auto deadline = std::chrono::steady_clock::now() + kLimit;
    while (c.SendSteps() < send || c.RecvSteps() < recv) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> guard(logLock);
    return log;
  }
  bool Logged(const std::string& prefix) {
    for (const auto& line : Lines()) {
      if (line.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }
  int CountLogged(const std::string& prefix) {
    int n = 0;
    for (const auto& line : Lines()) n += line.rfind(prefix, 0) == 0;
    return n;
  }

  // Worker threads still running beyond those of before the test.
  int ExtraThreads() { return ThreadMgr::instance().GetThreadCount() - threadsBefore; }

  std::atomic<uint32_t> now{1'000'000'000};
  JConnecter::UnixClock FakeClock() {
    return [this] { return now.load(); };
  }

  std::unique_ptr<HeadlessBackend> backend;
  std::unique_ptr<Engine> engine;
  std::mutex logLock;
  std::vector<std::string> log;
  int listener = 0;
  int threadsBefore = 0;
};
