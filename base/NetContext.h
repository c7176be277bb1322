#pragma once
// The network completion context: one asio io_context served by one thread, started on first
// use. Asynchronous connects (relay, lobby) and ping completions run their handlers here.
// Handlers must be short: every connection of the program shares this thread.
//
// Shutdown (at quit) stops the thread; the next use starts it again, so that a process that
// runs one engine after another (the test programs) keeps a working network.
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

class NetContext {
 public:
  static NetContext& instance();

  asio::io_context& Context() { return io; }
  // Runs `fn` on the context thread.
  void Post(std::function<void()> fn);
  // Stops the context thread and waits for it. Handlers still pending run only if the
  // context is used again.
  void Shutdown();

 private:
  NetContext() = default;
  void EnsureRunning();

  asio::io_context io;
  std::mutex lock;  // guards work and th
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
  std::thread th;
};
