#pragma once
// Stands in for the frame loop's main-thread queue: other threads post callbacks, the test
// thread runs them when it drains, as a frame would.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "base/MainThreadPoster.h"

class MainQueue {
 public:
  MainThreadPoster Poster() {
    return [this](std::function<void()> work) {
      std::lock_guard<std::mutex> guard(lock);
      queue.push_back(std::move(work));
      ready.notify_all();
    };
  }

  // Runs queued callbacks on this thread until `done` holds or `limit` has passed.
  // Returns whether `done` holds.
  bool DrainUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      std::function<void()> work;
      {
        std::unique_lock<std::mutex> guard(lock);
        if (!ready.wait_until(guard, deadline, [&] { return !queue.empty(); })) return done();
        work = std::move(queue.front());
        queue.pop_front();
      }
      work();
    }
    return true;
  }

  size_t Pending() {
    std::lock_guard<std::mutex> guard(lock);
    return queue.size();
  }

 private:
  std::mutex lock;
  std::condition_variable ready;
  std::deque<std::function<void()>> queue;
};
