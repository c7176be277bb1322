#pragma once
// The front's relay port: each player's connection is read only up to its join block
// (JoinBlock::Parse with the relay's rules: complete within relay.join_timeout_ms, 0 <= N <=
// relay.max_slots, a RelayJoinAuth; refusals counted per address, as the relay does), its
// room found in the RoomDirectory, and the connection then spliced to that room's shard:
// a PROXY v2 header with the player's address, the block and every byte read past it, then
// bytes both ways unread. An unknown room closes with no slot byte. Every deadline reads the
// injected clock and is checked by a tick.
//
// The connections are spread over `threads` event loops (router.threads). Loop 0 runs on the
// router's own context (the home context, given to the constructor), which also accepts, keeps
// the connection limits and the refusals per address; every other loop has an io_context and
// a thread of its own. An accepted connection goes to the loop with the fewest connections and
// lives there for its whole life: its join block, its connect and its splice. What a loop
// reports home (a refusal to count, a connection gone) is posted to the home context, unless
// it is loop 0. With one loop everything happens on the home context, as it always did.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include <asio/executor_work_guard.hpp>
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

  // `threads` below 1 counts as 1.
  RelayRouter(asio::io_context& ctx, RelaySettings settings, const RoomDirectory& directory,
              std::function<int64_t()> nowMs, int threads = 1);
  // Stops and joins the loops' threads (StopLoops) first.
  ~RelayRouter();
  RelayRouter(const RelayRouter&) = delete;
  RelayRouter& operator=(const RelayRouter&) = delete;

  // Binds relay.bind:relay.port, starts the loops' threads and starts accepting; throws
  // std::system_error.
  uint16_t Listen();
  // Stops accepting and closes every connection on every loop (posted to the home context).
  void Stop();
  // After Stop, once the home context has stopped: lets the loops with threads of their own
  // run what was posted to them (at most a second in all), then stops and joins them. Call it
  // before anything with handlers on a loop (a health timer) goes away.
  void StopLoops();

  // Any thread.
  int LoopCount() const { return static_cast<int>(loops_.size()); }
  // The context of loop `i` (loop 0: the home context), for health checks.
  asio::io_context& LoopContext(int i) { return *loops_[static_cast<size_t>(i)]->ctx; }
  // Open connections on each loop, and in all.
  std::vector<int> LoopSessions() const;
  int Sessions() const;
  int64_t Now() const { return nowMs_(); }
  const RelaySettings& Settings() const { return settings_; }
  const RoomDirectory& Directory() const { return directory_; }

  // Home context: runs the deadlines passed by now of loop 0's connections (every connection,
  // with one loop) and forgets old refusals. The router's own timer calls it; tests call it
  // right after moving their clock. Every other loop ticks on its own.
  void Tick();

  // For RouterSession, on the session's loop.
  void Refuse(RouterSession& s, const asio::ip::address& player, std::string_view reason);
  void OnClosed(RouterSession& s);

 private:
  struct Loop {
    // Declared first: the sessions and the timer go before the context they use.
    std::unique_ptr<asio::io_context> own;  // null for loop 0
    asio::io_context* ctx = nullptr;
    std::unique_ptr<asio::executor_work_guard<asio::io_context::executor_type>> work;
    std::thread thread;
    std::atomic<bool> threadDone{false};
    std::unique_ptr<asio::steady_timer> tickTimer;
    bool stopped = false;
    std::map<uint64_t, std::shared_ptr<RouterSession>> sessions;
    std::atomic<int> count{0};
  };

  // Home context: closes an accepted connection from a barred address, or hands it to the
  // loop with the fewest.
  void Place(asio::ip::tcp::socket socket, const asio::ip::address& addr);
  // On loop `i`: its new session, or a socket dropped because the loop has stopped.
  void Open(int i, asio::ip::tcp::socket socket, uint64_t id, asio::ip::tcp::endpoint remote, int64_t acceptedMs);
  // Runs `fn` on the home context: at once from loop 0, else posted.
  void AtHome(int from, std::function<void()> fn);
  void ScheduleTick();
  void ScheduleLoopTick(Loop& l);
  void TickLoop(Loop& l);
  void CloseLoop(Loop& l, std::string_view why);

  asio::io_context& ctx_;
  const RelaySettings settings_;
  const RoomDirectory& directory_;
  std::function<int64_t()> nowMs_;
  LimitedAcceptor acceptor_;
  asio::steady_timer tickTimer_;
  // Home context only from here on.
  JoinRefusals refusals_;
  // Connections handed to each loop and not yet reported gone.
  std::vector<int> placed_;
  uint64_t nextId_ = 1;
  int64_t lastPruneMs_ = 0;
  bool stopped_ = false;
  // Declared last: a loop's sessions go before anything above that they use.
  std::vector<std::unique_ptr<Loop>> loops_;
};
