#pragma once
// Work handed to the main thread by other threads. The one queue class of the program: the
// root's queue (GameMain, drained in its Update) and the frame loop's queue for the
// platform services are two instances of it.
//
// Post is callable from any thread. Drain, on the main thread, runs queued calls oldest
// first until the queue is empty; calls posted meanwhile (by the calls themselves too) run
// in the same drain. The lock covers only taking a call out, never running it. A call that
// throws is logged ("main thread work: <what>"), the drain ends there, and the rest of the
// queue runs at the next drain: nothing is lost and no exception leaves Drain.
#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

class MainThreadQueue {
 public:
  void Post(std::function<void()> work);
  // Returns how many calls ran (empty functions are skipped and not counted).
  int Drain();
  void Clear();
  size_t Size() const { return queued_.load(); }

 private:
  std::mutex lock_;
  std::deque<std::function<void()>> queue_;
  // The emptiness test before each dequeue reads this without the lock.
  std::atomic<size_t> queued_{0};
};
