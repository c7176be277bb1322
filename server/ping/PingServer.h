#pragma once
// The ping echo: every byte read is written back; a connection closes after timeoutMs or
// once maxBytes have been echoed. Runs on the lobby context.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include "server/common/LimitedAcceptor.h"
#include "server/common/ServerConfig.h"

class PingServer {
 public:
  PingServer(asio::io_context& ctx, const std::string& bind, const PingSettings& settings,
             std::function<int64_t()> nowMs);
  ~PingServer();
  uint16_t Listen();
  // Stops accepting and closes every connection (lobby context).
  void Stop();

 private:
  class Session;
  void Closed(uint64_t id, const asio::ip::address& remote);

  asio::io_context& ctx_;
  std::string bind_;
  PingSettings s_;
  LimitedAcceptor acceptor_;
  std::map<uint64_t, std::shared_ptr<Session>> sessions_;
  uint64_t nextId_ = 1;
  bool stopped_ = false;
};
