/*
 * Workers sleep on one condition variable until a job arrives or Stop is called. The mutex guards
 * the queue and the stop flag; a job runs outside it, so it may itself call Post.
 */
#include "server/common/JobPool.h"

#include <utility>

void JobPool::Start(int threads) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = false;
  }
  for (int i = 0; i < (threads < 1 ? 1 : threads); ++i) threads_.emplace_back([this] { Run(); });
}

void JobPool::Post(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void JobPool::Stop(bool runPending) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    if (!runPending) jobs_.clear();
  }
  wake_.notify_all();
  for (auto& t : threads_) {
    if (t.joinable()) t.join();
  }
  threads_.clear();
}

void JobPool::Run() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      // Tests the queue and not stopping_, so jobs left by Stop(true) still run before a worker
      // ends.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}
