/*
 * Post, Drain and Clear change the deque and its atomic count together under the lock, so Drain
 * can test for emptiness without it.
 */
#include "base/MainThreadQueue.h"

#include "base/GuardedCall.h"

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
      // The queue may have been cleared by another thread since the unlocked test.
      if (queue_.empty()) break;
      work = std::move(queue_.front());
      queue_.pop_front();
      queued_.store(queue_.size());
    }
    if (!work) continue;
    ++ran;
    if (!GuardedCall("main thread work", {}, work)) break;
  }
  return ran;
}

void MainThreadQueue::Clear() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard guard(lock_);
    dropped.swap(queue_);
    queued_.store(0);
  }
  // Freed outside the lock: what a dropped call holds may post again as it goes.
}
