#include "ManagedThread.h"

#include <exception>

#include "Log.h"

ManagedThread::ManagedThread(std::function<void()> body) : body(std::move(body)) {}

ManagedThread::~ManagedThread() { Join(); }

void ManagedThread::Start() {
  std::lock_guard<std::mutex> guard(lock);
  if (started) return;
  started = true;
  running = true;  // counted as running from here, before the thread is scheduled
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
}

void ManagedThread::Join() {
  std::lock_guard<std::mutex> guard(lock);
  if (th.joinable()) th.join();
}
