#pragma once
// The application root. For now it holds the main-thread queue: the one door through which
// other threads (relay and lobby I/O, connect and ping completions) hand work to the main
// thread. The frame loop calls RunMainThreadFuncs once per rendered frame.
#include <functional>

#include "base/MainThreadQueue.h"

class GameMain {
 public:
  GameMain() = default;
  GameMain(const GameMain&) = delete;
  GameMain& operator=(const GameMain&) = delete;

  // Queues `func` for the next drain. Callable from any thread.
  void PushMainThreadFunc(std::function<void()> func);

  // Runs queued functions as MainThreadQueue::Drain does: oldest first until the queue is
  // empty, functions pushed meanwhile in the same drain; one that throws is logged and ends
  // the drain, and what is left runs at the next drain.
  void RunMainThreadFuncs();

 private:
  MainThreadQueue mainThreadFuncQueue;
};
