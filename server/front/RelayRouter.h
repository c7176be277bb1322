#pragma once
// The front's relay port: each player's connection is read only up to its join block
// (JoinBlock::Parse with the relay's rules: complete within relay.join_timeout_ms, 0 <= N <=
// relay.max_slots, a RelayJoinAuth; refusals counted per address, as the relay does), its
// room found in the RoomDirectory, and the connection then spliced to that room's shard:
// a PROXY v2 header with the player's address, the block and every byte read past it, then
// bytes both ways unread. An unknown room closes with no slot byte. On its own context;
// every deadline reads the injected clock and is checked by Tick.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>

#include "server/common/LimitedAcceptor.h"
#include "server/common/RelaySettings.h"
#include "server/front/JoinRefusals.h"
#include "server/front/RoomDirectory.h"

class RouterSession;

class RelayRouter {
 public:
  static constexpr int64_t kConnectMs = 2000;
  // Once one side ended its sending (passed on as a half-close), the other has this long to
  // end too; then both close. A player whose close never arrived (a lost reset, a host gone
  // from the network) would otherwise hold both descriptors for good: nothing more is sent
  // toward it that could find out.
  static constexpr int64_t kAfterEndMs = 10000;
  // Bytes waiting to be written in one direction; beyond, both sides close.
  static constexpr size_t kMaxUnsent = 256 * 1024;

  RelayRouter(asio::io_context& ctx, RelaySettings settings, const RoomDirectory& directory,
              std::function<int64_t()> nowMs);
  ~RelayRouter();
  RelayRouter(const RelayRouter&) = delete;
  RelayRouter& operator=(const RelayRouter&) = delete;

  // Binds relay.bind:relay.port and starts accepting; throws std::system_error.
  uint16_t Listen();
  // Stops accepting and closes every connection (posted to the router's context).
  void Stop();

  // Router context only from here on.
  void Tick();
  int64_t Now() const { return nowMs_(); }
  const RelaySettings& Settings() const { return settings_; }
  const RoomDirectory& Directory() const { return directory_; }
  int Sessions() const { return static_cast<int>(sessions_.size()); }

  // For RouterSession.
  void Refuse(RouterSession& s, const asio::ip::address& player, std::string_view reason);
  void OnClosed(RouterSession& s);

 private:
  void ScheduleTick();

  asio::io_context& ctx_;
  const RelaySettings settings_;
  const RoomDirectory& directory_;
  std::function<int64_t()> nowMs_;
  LimitedAcceptor acceptor_;
  asio::steady_timer tickTimer_;
  JoinRefusals refusals_;
  std::map<uint64_t, std::shared_ptr<RouterSession>> sessions_;
  uint64_t nextId_ = 1;
  int64_t lastPruneMs_ = 0;
  bool stopped_ = false;
};
