#pragma once
// A listening TCP port that admits connections within its AddressLimits: each admitted
// socket (no-delay set) goes to the owner's callback, refused ones are closed at once.
// The owner calls Release with the remote address when an admitted connection ends.
//
// When the port is full, the owner's eviction callback may close its oldest connection that
// has not earned its place (the lobby: not logged in; HTTP and ping: any), so a newcomer is
// not refused because idle sockets got there first. An admission callback may refuse an
// address by the owner's own caps. Failed accepts (out of descriptors) back off from 100 ms
// doubling to 1 s and are logged at most once a second with their count; one descriptor is
// held in reserve so the connection waiting in the backlog can be taken and closed cleanly.
// Used only on the context that owns it (not thread-safe).

#include <cstdint>
#include <functional>
#include <string>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include "server/common/AddressLimits.h"

class LimitedAcceptor {
 public:
  using OnOpen = std::function<void(asio::ip::tcp::socket socket, const asio::ip::address& remote)>;
  // Closes one connection (releasing it at once) and says so; false when none may go.
  using Evict = std::function<bool()>;
  // False refuses the address (the owner logs through Limits().LogRefusal).
  using Admit = std::function<bool(const asio::ip::address& remote)>;

  // comp names the port in the log and in refusals ("lobby", "ping", "http").
  LimitedAcceptor(asio::io_context& ctx, std::string comp, int maxConnections, int maxPerAddress,
                  std::function<int64_t()> nowMs);
  ~LimitedAcceptor();

  void SetEviction(Evict evict) { evict_ = std::move(evict); }
  void SetAdmission(Admit admit) { admit_ = std::move(admit); }

  // Binds and starts accepting; returns the bound port (the real one when port is 0).
  uint16_t Listen(const std::string& bind, uint16_t port, OnOpen onOpen);
  void Release(const asio::ip::address& remote) { limits_.Release(remote); }
  // Stops accepting; an accept still pending ends without calling the owner.
  void Close();

  AddressLimits& Limits() { return limits_; }

 private:
  void Accept();
  void Take(asio::ip::tcp::socket socket);
  void Failed(const asio::error_code& ec);
  void TakeReserve();

  std::string comp_;
  asio::ip::tcp::acceptor acceptor_;
  asio::steady_timer retry_;
  AddressLimits limits_;
  std::function<int64_t()> nowMs_;
  OnOpen onOpen_;
  Evict evict_;
  Admit admit_;
  int reserveFd_ = -1;
  int backoffMs_ = 0;
  int failures_ = 0;  // since the last failure line
  int64_t lastFailLog_ = INT64_MIN / 2;
  int evicted_ = 0;  // since the last eviction line
  int64_t lastEvictLog_ = INT64_MIN / 2;
};
