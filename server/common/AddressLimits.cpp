/*
 * Counts a port's open connections, in all and per remote address, so the owner can decide before
 * keeping a new one. TryAcquire and Release must pair up: a success adds one to both counts and
 * the release takes it back, so the total stays the sum of the per-address counts. A refusal
 * changes no count, only the log times.
 */
#include "server/common/AddressLimits.h"

#include <fmt/format.h>

#include "base/Log.h"

namespace {
constexpr int64_t kLogEveryMs = 10000;
}

AddressLimits::AddressLimits(std::string portName, int maxPerPort, int maxPerAddress, std::function<int64_t()> nowMs)
    : portName_(std::move(portName)),
      maxPerPort_(maxPerPort),
      maxPerAddress_(maxPerAddress),
      nowMs_(std::move(nowMs)) {}

bool AddressLimits::TryAcquire(const asio::ip::address& a) {
  if (total_ >= maxPerPort_) {
    LogRefusal(a, fmt::format("port full ({} connections)", maxPerPort_));
    return false;
  }
  auto it = perAddress_.find(a);
  if (it != perAddress_.end() && it->second >= maxPerAddress_) {
    LogRefusal(a, fmt::format("address limit ({} connections)", maxPerAddress_));
    return false;
  }
  ++total_;
  ++perAddress_[a];
  return true;
}

void AddressLimits::Release(const asio::ip::address& a) {
  auto it = perAddress_.find(a);
  // An address with nothing open leaves the total alone, which keeps it from going below zero.
  if (it == perAddress_.end()) return;
  --total_;
  // Erased at zero, so the map holds only addresses with open connections.
  if (--it->second <= 0) perAddress_.erase(it);
}

int AddressLimits::CountFor(const asio::ip::address& a) const {
  auto it = perAddress_.find(a);
  return it == perAddress_.end() ? 0 : it->second;
}

void AddressLimits::LogRefusal(const asio::ip::address& a, const std::string& why) {
  int64_t now = nowMs_();
  // Old entries go, so a scan of many addresses does not grow the map without bound.
  for (auto it = lastLogged_.begin(); it != lastLogged_.end();) {
    if (now - it->second >= kLogEveryMs) it = lastLogged_.erase(it);
    else ++it;
  }
  if (lastLogged_.count(a)) return;
  lastLogged_[a] = now;
  Log::WarnAt(portName_, 0, "refused {}: {}", a.to_string(), why);
}
