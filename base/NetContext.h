#pragma once
// The network completion context: one asio io_context served by one thread, started on first
// use. Asynchronous connects (relay, lobby) and ping completions run their handlers here.
// Handlers must be short: every connection of the program shares this thread.
#include <asio/io_context.hpp>
#include <asio/executor_work_guard.hpp>

#include <functional>
#include <mutex>
#include <thread>

class NetContext {
 public:
  static NetContext& instance();

  asio::io_context& Context() { return io; }
  // Runs `fn` on the context thread.
  void Post(std::function<void()> fn);
  // Stops the context thread and waits for it (at quit). Handlers still pending are dropped.
  void Shutdown();

 private:
  NetContext();

  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work;
  std::mutex lock;  // guards th
  std::thread th;
};
