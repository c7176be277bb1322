#pragma once
// A second context of the process on a thread of its own, run as `AppBasics::RunLogged` runs
// one (a handler that throws is logged and the context runs on). `Stop` gives the work posted
// so far a second to drain, then stops the context where it stands and joins the thread.

#include <atomic>
#include <thread>

#include <asio/io_context.hpp>

class ContextThread {
 public:
  ContextThread(asio::io_context& ctx, const char* component);
  ~ContextThread() { Stop(); }
  ContextThread(const ContextThread&) = delete;
  ContextThread& operator=(const ContextThread&) = delete;

  void Stop();

 private:
  asio::io_context& ctx_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};
