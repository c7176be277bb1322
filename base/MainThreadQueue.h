#pragma once
// Work handed to the main thread by other threads. Post is callable from any thread; the
// frame loop drains the queue once per rendered frame. The lock covers only taking a
// function out, never running it, so a function may post more: those run in the same drain.
#include <deque>
#include <functional>
#include <mutex>

class MainThreadQueue {
 public:
  void Post(std::function<void()> work);
  // Runs everything queued, including what is posted meanwhile; returns how many ran.
  int Drain();
  void Clear();

 private:
  std::mutex lock_;
  std::deque<std::function<void()>> queue_;
};
