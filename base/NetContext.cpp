#include "base/NetContext.h"

#include <exception>

#include <asio/post.hpp>

#include "base/Log.h"

NetContext& NetContext::instance() {
  // Never destroyed: sockets being torn down at exit may still post to it.
  static NetContext* context = new NetContext();
  context->EnsureRunning();
  return *context;
}

void NetContext::EnsureRunning() {
  std::lock_guard<std::mutex> guard(lock);
  if (th.joinable()) return;
  io.restart();
  work.emplace(asio::make_work_guard(io));
  th = std::thread([this] {
    for (;;) {
      try {
        io.run();
        return;
      } catch (const std::exception& e) {
        // A handler must not take the whole network down with it.
        Log::Err("net context handler failed:{0}", e.what());
      }
    }
  });
}

void NetContext::Post(std::function<void()> fn) { asio::post(io, std::move(fn)); }

void NetContext::Shutdown() {
  std::lock_guard<std::mutex> guard(lock);
  if (!th.joinable()) return;
  work.reset();
  io.stop();
  th.join();
}
