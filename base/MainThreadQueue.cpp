#include "base/MainThreadQueue.h"

#include "base/Log.h"

void MainThreadQueue::Post(std::function<void()> work) {
  std::lock_guard guard(lock_);
  queue_.push_back(std::move(work));
}

int MainThreadQueue::Drain() {
  int ran = 0;
  for (;;) {
    std::function<void()> work;
    {
      std::lock_guard guard(lock_);
      if (queue_.empty()) break;
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    if (!work) continue;
    ++ran;
    try {
      work();
    } catch (const std::exception& e) {
      Log::Err("main thread work: {0}", e.what());
    }
  }
  return ran;
}

void MainThreadQueue::Clear() {
  std::lock_guard guard(lock_);
  queue_.clear();
}
