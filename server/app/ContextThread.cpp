/*
 * Runs a context on its own thread and ends it in two stages: up to 100 waits of 10 ms for
 * `done_`, then a forced stop and the join.
 */
#include "server/app/ContextThread.h"

#include <chrono>

#include "server/app/AppBasics.h"

ContextThread::ContextThread(asio::io_context& ctx, const char* component)
    : ctx_(ctx), thread_([this, component] {
        AppBasics::RunLogged(ctx_, component);
        done_ = true;
      }) {}

void ContextThread::Stop() {
  if (!thread_.joinable()) return;
  for (int i = 0; i < 100 && !done_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ctx_.stop();
  thread_.join();
}
