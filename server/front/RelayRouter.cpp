/*
 * Accepts player connections on the home context and spreads them over event loops, each session
 * staying on the loop that Place chose. Place counts the connection in placed_, Open creates the
 * session on its loop, and OnClosed removes it there and sends the count and the acceptor's slot
 * back through AtHome. placed_, refusals_ and stopped_ belong to the home context, and a Loop's
 * sessions and stopped flag to that loop, so they need no lock; the session counts read from other
 * threads are atomic. Shutdown goes Stop first, then StopLoops.
 */
#include "server/front/RelayRouter.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include <asio/post.hpp>
#include <pthread.h>
#include <unistd.h>

#include "base/Log.h"
#include "server/common/SocketHandOver.h"
#include "server/front/RouterSession.h"

namespace {
constexpr const char* kLog = "router";
constexpr int64_t kTickMs = 50;
}  // namespace

RelayRouter::RelayRouter(asio::io_context& ctx, RelaySettings settings, const RoomDirectory& directory,
                         std::function<int64_t()> nowMs, int threads)
    : ctx_(ctx),
      settings_(std::move(settings)),
      directory_(directory),
      nowMs_(std::move(nowMs)),
      acceptor_(ctx, kLog, settings_.maxConnections, settings_.maxPerAddress, nowMs_),
      tickTimer_(ctx),
      refusals_(settings_.refusalsPerMinuteBar) {
  const int n = std::max(1, threads);
  placed_.assign(static_cast<size_t>(n), 0);
  for (int i = 0; i < n; ++i) {
    auto l = std::make_unique<Loop>();
    if (i == 0) {
      l->ctx = &ctx_;
    } else {
      l->own = std::make_unique<asio::io_context>();
      l->ctx = l->own.get();
      // Without the guard, run() would return as soon as the loop had nothing pending.
      l->work = std::make_unique<asio::executor_work_guard<asio::io_context::executor_type>>(l->ctx->get_executor());
      l->tickTimer = std::make_unique<asio::steady_timer>(*l->ctx);
    }
    loops_.push_back(std::move(l));
  }
}

RelayRouter::~RelayRouter() {
  // The threads are joined before the loops go, since a running handler uses both its Loop and the
  // router.
  StopLoops();
  loops_.clear();
}

uint16_t RelayRouter::Listen() {
  const uint16_t port = acceptor_.Listen(
      settings_.bind, settings_.port,
      [this](asio::ip::tcp::socket socket, const asio::ip::address& addr) { Place(std::move(socket), addr); });
  for (size_t i = 1; i < loops_.size(); ++i) {
    Loop& l = *loops_[i];
    if (l.thread.joinable()) continue;
    l.thread = std::thread([this, &l, i] {
      pthread_setname_np(pthread_self(), ("router" + std::to_string(i)).c_str());
      for (;;) {
        try {
          // Returns once StopLoops stops the context; after a throwing handler the for loop enters
          // run() again, with the remaining handlers still queued.
          l.ctx->run();
          break;
        } catch (const std::exception& e) {
          // One connection's fault must not stop the others'.
          Log::ErrorAt(kLog, 0, "router loop {}: a handler failed: {}", i, e.what());
        }
      }
      l.threadDone = true;
    });
    // Posted so that the timer is armed on its own loop's thread.
    asio::post(*l.ctx, [this, &l] { ScheduleLoopTick(l); });
  }
  if (loops_.size() == 1) {
    Log::InfoAt(kLog, 0, "routing relay connections on {}:{}", settings_.bind, port);
  } else {
    Log::InfoAt(kLog, 0, "routing relay connections on {}:{} on {} event loops", settings_.bind, port, loops_.size());
  }
  asio::post(ctx_, [this] { ScheduleTick(); });
  return port;
}

void RelayRouter::Place(asio::ip::tcp::socket socket, const asio::ip::address& addr) {
  asio::error_code ec;
  const auto remote = socket.remote_endpoint(ec);
  // A peer that has already gone leaves no endpoint to read. Both early returns give the acceptor
  // its slot back, as no session will exist to do it.
  if (ec || stopped_ || refusals_.Barred(addr, Now(), kLog)) {
    acceptor_.Release(addr);
    socket.close(ec);
    return;
  }
  // Ties go to the lowest index: counts of 3, 1, 1 pick loop 1.
  const int i = static_cast<int>(std::min_element(placed_.begin(), placed_.end()) - placed_.begin());
  const uint64_t id = nextId_++;
  // Read before the post, so time spent queued for the loop counts toward the join timeout.
  const int64_t now = Now();
  if (i != 0) {
    // The socket's reads and writes belong to its loop from now on.
    std::string error;
    if (!SocketHandOver::To(socket, *loops_[static_cast<size_t>(i)]->ctx, error)) {
      Log::WarnAt(kLog, id, "cannot hand a connection from {} to router loop {}: {}", addr.to_string(), i, error);
      acceptor_.Release(addr);
      return;
    }
  }
  // Counted only after the hand-over succeeded, so a failed one has nothing to take back, and
  // before the post, so the next Place already sees it.
  ++placed_[static_cast<size_t>(i)];
  Log::InfoAt(kLog, id, "open from {}:{}", addr.to_string(), remote.port());
  if (i == 0) {
    Open(0, std::move(socket), id, remote, now);
  } else {
    asio::post(*loops_[static_cast<size_t>(i)]->ctx, [this, i, socket = std::move(socket), id, remote, now]() mutable {
      Open(i, std::move(socket), id, remote, now);
    });
  }
}

void RelayRouter::Open(int i, asio::ip::tcp::socket socket, uint64_t id, asio::ip::tcp::endpoint remote,
                       int64_t acceptedMs) {
  Loop& l = *loops_[static_cast<size_t>(i)];
  // Stop may have closed the loop while this connection was still queued; no session exists to
  // report it gone, so its counts are undone here.
  if (l.stopped) {
    asio::error_code ignored;
    socket.close(ignored);
    AtHome(i, [this, i, addr = remote.address()] {
      --placed_[static_cast<size_t>(i)];
      acceptor_.Release(addr);
    });
    return;
  }
  auto s = std::make_shared<RouterSession>(*this, std::move(socket), id, i, remote, acceptedMs);
  l.sessions.emplace(id, s);
  l.count = static_cast<int>(l.sessions.size());
  s->Start();
}

void RelayRouter::AtHome(int from, std::function<void()> fn) {
  if (from == 0) {
    fn();
  } else {
    asio::post(ctx_, std::move(fn));
  }
}

void RelayRouter::Stop() {
  asio::post(ctx_, [this] {
    if (stopped_) return;
    stopped_ = true;
    acceptor_.Close();
    tickTimer_.cancel();
    CloseLoop(*loops_[0], "server stopping");
    for (size_t i = 1; i < loops_.size(); ++i) {
      asio::post(*loops_[i]->ctx, [this, l = loops_[i].get()] { CloseLoop(*l, "server stopping"); });
    }
  });
}

void RelayRouter::CloseLoop(Loop& l, std::string_view why) {
  if (l.stopped) return;
  l.stopped = true;
  if (l.tickTimer) l.tickTimer->cancel();
  // Close leads to OnClosed, which erases from l.sessions, so the loop walks a copy.
  auto open = l.sessions;
  for (auto& [id, s] : open) s->Close(why);
}

void RelayRouter::StopLoops() {
  // All asked at once, so that they finish side by side within the one second.
  for (size_t i = 1; i < loops_.size(); ++i) {
    Loop& l = *loops_[i];
    if (!l.thread.joinable() || !l.work) continue;
    l.work.reset();
    // Posted rather than called, so a CloseLoop queued earlier by Stop gets its turn first.
    asio::post(*l.ctx, [c = l.ctx] { c->stop(); });
  }
  // One deadline for all loops: if the first uses 0.7 s, the rest have 0.3 s left between them
  // before they are stopped outright.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  for (size_t i = 1; i < loops_.size(); ++i) {
    Loop& l = *loops_[i];
    if (!l.thread.joinable()) continue;
    while (!l.threadDone && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    l.ctx->stop();
    l.thread.join();
  }
}

std::vector<int> RelayRouter::LoopSessions() const {
  std::vector<int> out;
  for (const auto& l : loops_) out.push_back(l->count.load());
  return out;
}

int RelayRouter::Sessions() const {
  int n = 0;
  // Each counter is read on its own, so the sum may mix moments.
  for (const auto& l : loops_) n += l->count.load();
  return n;
}

void RelayRouter::ScheduleTick() {
  if (stopped_) return;
  tickTimer_.expires_after(std::chrono::milliseconds(kTickMs));
  tickTimer_.async_wait([this](const asio::error_code& ec) {
    // stopped_ is tested too, because a wait that had already expired when cancel ran completes
    // without an error.
    if (ec || stopped_) return;
    Tick();
    ScheduleTick();
  });
}

void RelayRouter::ScheduleLoopTick(Loop& l) {
  if (l.stopped) return;
  l.tickTimer->expires_after(std::chrono::milliseconds(kTickMs));
  l.tickTimer->async_wait([this, &l](const asio::error_code& ec) {
    if (ec || l.stopped) return;
    TickLoop(l);
    ScheduleLoopTick(l);
  });
}

void RelayRouter::Tick() {
  TickLoop(*loops_[0]);
  const int64_t now = Now();
  if (now - lastPruneMs_ >= 1000) {
    lastPruneMs_ = now;
    refusals_.Prune(now);
  }
}

void RelayRouter::TickLoop(Loop& l) {
  const int64_t now = Now();
  // The shared pointers are copied because a session closing in its Tick erases itself from the
  // map, and would otherwise be destroyed while still running.
  std::vector<std::shared_ptr<RouterSession>> all;
  all.reserve(l.sessions.size());
  for (auto& [id, s] : l.sessions) all.push_back(s);
  for (auto& s : all) s->Tick(now);
}

void RelayRouter::Refuse(RouterSession& s, const asio::ip::address& player, std::string_view reason) {
  // Close drops the map's reference and s is used again below, so the caller has to hold one of
  // its own, as the session's read handler and TickLoop do.
  s.Close(fmt::format("refused: {}", reason), Log::Level::Warning);
  AtHome(s.Loop(), [this, player] {
    if (refusals_.Count(player, Now())) {
      Log::WarnAt(kLog, 0, "address {} barred for {} s after {} refused joins within a minute", player.to_string(),
                  JoinRefusals::kBarMs / 1000, settings_.refusalsPerMinuteBar);
    }
  });
}

void RelayRouter::OnClosed(RouterSession& s) {
  const int i = s.Loop();
  Loop& l = *loops_[static_cast<size_t>(i)];
  l.sessions.erase(s.Id());
  l.count = static_cast<int>(l.sessions.size());
  // The address is copied, as the session may be gone by the time the home context runs this.
  AtHome(i, [this, i, addr = s.Remote().address()] {
    --placed_[static_cast<size_t>(i)];
    acceptor_.Release(addr);
  });
}
