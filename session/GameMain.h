#pragma once
// The application root. For now it holds the main-thread queue: the one door through which
// other threads (relay and lobby I/O, connect and ping completions) hand work to the main
// thread. The frame loop calls RunMainThreadFuncs once per rendered frame.
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>

class GameMain {
 public:
  GameMain() = default;
  GameMain(const GameMain&) = delete;
  GameMain& operator=(const GameMain&) = delete;

  // Queues `func` for the next drain. Callable from any thread.
  void PushMainThreadFunc(std::function<void()> func);

  // Runs queued functions, oldest first, until the queue is empty; functions pushed while it
  // runs (by the functions themselves too) run in the same drain. The lock is held only
  // around each dequeue, never while a function runs. An exception from a function ends the
  // drain and propagates; what is left runs at the next drain.
  void RunMainThreadFuncs();

 private:
  std::mutex mainThreqdFuncLockObj;
  std::deque<std::function<void()>> mainThreadFuncQueue;
  // The emptiness test before each dequeue reads this without the lock.
  std::atomic<size_t> queuedCount{0};
};
