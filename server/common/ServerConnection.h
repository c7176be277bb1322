#pragma once
// What every connection of the server (lobby, relay, ping, HTTP) has: its id for the log, its
// socket and remote address, and the one close path. Closing happens once; it writes one line
// "close: <reason>" for the connection, shuts the socket both ways and closes it. The
// connection itself then drops what it queued and tells its owner.
#include <cstdint>
#include <string_view>

#include <asio/ip/tcp.hpp>

#include "base/Log.h"

class ServerConnection {
 public:
  uint64_t Id() const { return id_; }
  const asio::ip::address& Remote() const { return remote_; }
  bool Closed() const { return closed_; }

 protected:
  ServerConnection(uint64_t id, asio::ip::tcp::socket socket, asio::ip::address remote)
      : id_(id), socket_(std::move(socket)), remote_(std::move(remote)) {}
  ~ServerConnection() = default;
  ServerConnection(const ServerConnection&) = delete;
  ServerConnection& operator=(const ServerConnection&) = delete;

  // False when closed already (nothing done); otherwise the log line, the socket shut and closed.
  bool CloseSocket(std::string_view component, std::string_view reason, Log::Level level = Log::Level::Log);

  const uint64_t id_;
  asio::ip::tcp::socket socket_;
  const asio::ip::address remote_;
  bool closed_ = false;
};
