#pragma once
// A listening TCP port that admits connections within its AddressLimits: each admitted
// socket (no-delay set) goes to the owner's callback, refused ones are closed at once.
// The owner calls Release with the remote address when an admitted connection ends.
// Used only on the context that owns it (not thread-safe).

#include <cstdint>
#include <functional>
#include <string>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include "server/common/AddressLimits.h"

class LimitedAcceptor {
 public:
  using OnOpen = std::function<void(asio::ip::tcp::socket socket, const asio::ip::address& remote)>;

  // comp names the port in the log and in refusals ("lobby", "ping", "http").
  LimitedAcceptor(asio::io_context& ctx, std::string comp, int maxConnections, int maxPerAddress,
                  std::function<int64_t()> nowMs);

  // Binds and starts accepting; returns the bound port (the real one when port is 0).
  uint16_t Listen(const std::string& bind, uint16_t port, OnOpen onOpen);
  void Release(const asio::ip::address& remote) { limits_.Release(remote); }
  // Stops accepting; an accept still pending ends without calling the owner.
  void Close();

 private:
  void Accept();

  std::string comp_;
  asio::ip::tcp::acceptor acceptor_;
  AddressLimits limits_;
  OnOpen onOpen_;
};
