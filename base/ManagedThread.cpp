#include "base/ManagedThread.h"

#include <exception>
#include <system_error>

#include "base/Log.h"

ManagedThread::ManagedThread(std::function<void()> body) : body(std::move(body)) {}

ManagedThread::~ManagedThread() { Join(); }

bool ManagedThread::Start() {
  std::lock_guard<std::mutex> guard(lock);
  if (started) return th.joinable();
  started = true;
  running = true;  // counted as running from here, before the thread is scheduled
  try {
    th = std::thread([this] {
      try {
        body();
      } catch (const std::exception& e) {
        Log::Err("thread failed:{0}", e.what());
      } catch (...) {
        Log::Err("thread failed:{0}", "unknown exception");
      }
      body = nullptr;  // an ended thread stays listed; let go of what its body captured
      running = false;
    });
  } catch (const std::system_error& e) {
    // Out of threads: the owner falls back (a catch-up run does not start, a connection fails).
    running = false;
    body = nullptr;
    Log::Err("thread could not start:{0}", e.what());
    return false;
  }
  return true;
}

void ManagedThread::Join() {
  std::lock_guard<std::mutex> guard(lock);
  if (th.joinable()) th.join();
}
