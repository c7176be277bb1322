#pragma once
// A worker thread made by ThreadMgr: created with its body, started by its owner, joined by
// its owner. The body never lets an exception out of the thread: a failure is logged and the
// thread ends.
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

class ManagedThread {
 public:
  explicit ManagedThread(std::function<void()> body);
  ManagedThread(const ManagedThread&) = delete;
  ManagedThread& operator=(const ManagedThread&) = delete;
  ~ManagedThread();

  // Runs the body on a new thread. Only the first call has an effect. False (with one log
  // line) when the system cannot make a thread; the thread then never counts as running.
  bool Start();
  // Waits for the body to end; returns at once when never started or already joined.
  // Never call it from the thread itself.
  void Join();
  // True from Start until the body has returned.
  bool IsRunning() const { return running.load(); }

 private:
  std::function<void()> body;
  std::mutex lock;  // guards th and started
  std::thread th;
  bool started = false;
  std::atomic<bool> running{false};
};
