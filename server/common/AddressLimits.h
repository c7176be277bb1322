#pragma once
// Connection limits of one listening port: at most maxPerPort connections in all and
// maxPerAddress from one remote address. Used only on the context that owns the port's
// acceptor (not thread-safe). A refused address is logged at most once per 10 s.

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include <asio/ip/address.hpp>

class AddressLimits {
 public:
  AddressLimits(std::string portName, int maxPerPort, int maxPerAddress, std::function<int64_t()> nowMs);

  // False: the caller closes the new connection at once.
  bool TryAcquire(const asio::ip::address& a);
  void Release(const asio::ip::address& a);

  int Total() const { return total_; }
  bool PortFull() const { return total_ >= maxPerPort_; }
  int MaxPerAddress() const { return maxPerAddress_; }
  int CountFor(const asio::ip::address& a) const;
  // The rate-limited refusal line, for refusals the owner decides (its own caps).
  void LogRefusal(const asio::ip::address& a, const std::string& why);

 private:
  std::string portName_;
  int maxPerPort_;
  int maxPerAddress_;
  std::function<int64_t()> nowMs_;
  int total_ = 0;
  std::map<asio::ip::address, int> perAddress_;
  std::map<asio::ip::address, int64_t> lastLogged_;
};
