#pragma once
// Every worker thread of the program is made here, so that the ping label can show how many
// are running. Threads that ended stay listed (entries are never removed) but are not counted.
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "base/ManagedThread.h"

class ThreadMgr {
 public:
  // One per process, made on first use and never destroyed, like the bus managers: threads
  // and late callbacks may still reach it during static destruction.
  static ThreadMgr& instance() {
    static ThreadMgr* m = new ThreadMgr();
    return *m;
  }

  // A new, unstarted thread whose body runs `action`; the caller starts and joins it. The
  // reference stays valid for the life of the process.
  ManagedThread& getThread(std::function<void()> action);
  // The number of listed threads that are still running.
  int GetThreadCount();

 private:
  ThreadMgr() = default;

  // A leaf lock: held only to append to or walk the list, never while a thread body runs.
  std::mutex thListLock;
  std::vector<std::unique_ptr<ManagedThread>> thList;
};
