#include "base/MainThreadQueue.h"

#include <exception>

#include "base/Log.h"

void MainThreadQueue::Post(std::function<void()> work) {
  std::lock_guard guard(lock_);
  queue_.push_back(std::move(work));
  queued_.store(queue_.size());
}

int MainThreadQueue::Drain() {
  int ran = 0;
  while (queued_.load() > 0) {
    std::function<void()> work;
    {
      std::lock_guard guard(lock_);
      if (queue_.empty()) break;
      work = std::move(queue_.front());
      queue_.pop_front();
      queued_.store(queue_.size());
    }
    if (!work) continue;
    ++ran;
    try {
      work();
    } catch (const std::exception& e) {
      Log::Write(Log::Level::Exception, fmt::format("main thread work: {0}", e.what()));
      break;
    } catch (...) {
      Log::Write(Log::Level::Exception, "main thread work: an exception of unknown type");
      break;
    }
  }
  return ran;
}

void MainThreadQueue::Clear() {
  std::lock_guard guard(lock_);
  queue_.clear();
  queued_.store(0);
}
