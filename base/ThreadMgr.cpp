/*
 * Creates the worker threads, keeps them and counts the running ones.
 */
#include "base/ThreadMgr.h"

ManagedThread& ThreadMgr::getThread(std::function<void()> action) {
  auto th = std::make_unique<ManagedThread>(std::move(action));
  // Refers to the heap object, which stays put when the list grows.
  ManagedThread& ref = *th;
  std::lock_guard<std::mutex> guard(thListLock);
  thList.push_back(std::move(th));
  return ref;
}

int ThreadMgr::GetThreadCount() {
  std::lock_guard<std::mutex> guard(thListLock);
  int count = 0;
  for (const auto& th : thList) count += th->IsRunning() ? 1 : 0;
  return count;
}
