#pragma once
// Whether every event loop of the process still turns: each watched context runs a 250 ms
// timer that stamps the time; the process is healthy while every stamp is under 1 s old
// (a relay thread wedged in a handler shows as unhealthy). Stamps are read from any thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>

class LoopWatch {
 public:
  static constexpr int64_t kStampMs = 250;
  static constexpr int64_t kHealthyMs = 1000;

  explicit LoopWatch(std::function<int64_t()> nowMs) : nowMs_(std::move(nowMs)) {}
  // Starts stamping on `ctx`; call before the contexts run.
  void Watch(asio::io_context& ctx, std::string name);
  void Stop();
  // Empty when healthy, else the names of the loops that did not turn, for the answer.
  std::string Stalled() const;

 private:
  struct Loop {
    std::string name;
    std::atomic<int64_t> stampMs{0};
    std::unique_ptr<asio::steady_timer> timer;
  };
  void Arm(Loop& l);

  std::function<int64_t()> nowMs_;
  std::vector<std::unique_ptr<Loop>> loops_;
  std::atomic<bool> stopped_{false};
};
