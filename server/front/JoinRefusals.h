#pragma once
// Refused joins per remote address, by the relay's rule: 20 (relay.refusals_per_minute)
// within a minute bar the address for a minute, logged at most once per 10 s. One context only.
#include <cstdint>
#include <deque>
#include <map>
#include <string>

#include <asio/ip/address.hpp>

class JoinRefusals {
 public:
  explicit JoinRefusals(int perMinuteBar) : perMinuteBar_(perMinuteBar) {}

  // Counts one refusal; true when it bars the address now.
  bool Count(const asio::ip::address& a, int64_t nowMs);
  // True while barred; logs (component `log`) at most once per 10 s per address.
  bool Barred(const asio::ip::address& a, int64_t nowMs, const char* log);
  // Forgets what no longer counts.
  void Prune(int64_t nowMs);

  static constexpr int64_t kWindowMs = 60 * 1000;
  static constexpr int64_t kBarMs = 60 * 1000;
  static constexpr int64_t kLogEveryMs = 10 * 1000;

 private:
  struct Record {
    std::deque<int64_t> times;
    int64_t barredUntil = 0;
    int64_t lastLogMs = -1;
  };
  int perMinuteBar_;
  std::map<asio::ip::address, Record> records_;
};
