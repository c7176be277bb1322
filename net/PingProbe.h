#pragma once
// One round trip to the ping echo: connect, then one zero byte out and one byte back, timed
// from the completion of the send to the arrival of the answer. The callback runs on the
// network context with the time in milliseconds, or with -1 when the answer was complete
// before the send's completion was seen (no measurement). A probe that fails (connect, send
// or receive) calls nothing; one that has not finished 5 s after its start is closed without
// a call, so a silent echo leaves no socket behind.
#include <functional>
#include <string>

class PingProbe {
 public:
  using Callback = std::function<void(float ms)>;
  static constexpr int kLimitMs = 5000;

  // Returns at once.
  static void Start(const std::string& addr, int port, Callback callback);
};
