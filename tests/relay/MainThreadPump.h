#pragma once
// The test's stand-in for the frame loop: a main-thread queue (the class the game's root
// holds) that the code under test posts to, drained by the test thread, which plays the
// main thread.
#include <chrono>
#include <functional>
#include <thread>

#include "base/MainThreadPoster.h"
#include "base/MainThreadQueue.h"

class MainThreadPump {
 public:
  static constexpr auto kLimit = std::chrono::seconds(10);

  MainThreadPoster Queue() {
    return [this](std::function<void()> f) { root.Post(std::move(f)); };
  }
  void Drain() { root.Drain(); }

  // Drains (and runs `step`) every millisecond until `done` holds; false when it never did.
  bool Until(const std::function<bool()>& done, const std::function<void()>& step = {}) {
    auto deadline = std::chrono::steady_clock::now() + kLimit;
    while (std::chrono::steady_clock::now() < deadline) {
      Drain();
      if (step) step();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // Drains for a while, to give events that must not come a chance to show up.
  void For(std::chrono::milliseconds span, const std::function<void()>& step = {}) {
    auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
      Drain();
      if (step) step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Drain();
  }

 private:
  MainThreadQueue root;
};
