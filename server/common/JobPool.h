#pragma once
// A queue of jobs run in order of posting on a few threads of its own. Shared by the
// account database (one thread) and the password hasher (a small pool).
//
// Not base's ManagedThread plus MainThreadQueue: that queue is drained by its owner's own loop
// (Drain on the main thread) and never waits, while these workers have no loop but this queue
// and block on it until work comes; several workers take from one queue (the hasher); and
// Stop chooses whether what is queued still runs (the database finishes its writes at shutdown,
// the hasher drops its work).

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class JobPool {
 public:
  JobPool() = default;
  ~JobPool() { Stop(false); }
  JobPool(const JobPool&) = delete;
  JobPool& operator=(const JobPool&) = delete;

  // Starts `threads` workers (at least one); a stopped pool may be started again.
  void Start(int threads);
  // Queues a job; a stopped pool drops it (nothing runs any more).
  void Post(std::function<void()> job);
  // Ends the workers. runPending: jobs already queued run first; otherwise they are dropped.
  void Stop(bool runPending);

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};
