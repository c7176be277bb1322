#include "server/front/RelayRouter.h"

#include <vector>

#include <asio/post.hpp>

#include "base/Log.h"
#include "server/front/RouterSession.h"

namespace {
constexpr const char* kLog = "router";
constexpr int64_t kTickMs = 50;
}  // namespace

RelayRouter::RelayRouter(asio::io_context& ctx, RelaySettings settings, const RoomDirectory& directory,
                         std::function<int64_t()> nowMs)
    : ctx_(ctx),
      settings_(std::move(settings)),
      directory_(directory),
      nowMs_(std::move(nowMs)),
      acceptor_(ctx, kLog, settings_.maxConnections, settings_.maxPerAddress, nowMs_),
      tickTimer_(ctx),
      refusals_(settings_.refusalsPerMinuteBar) {}

RelayRouter::~RelayRouter() = default;

uint16_t RelayRouter::Listen() {
  const uint16_t port = acceptor_.Listen(
      settings_.bind, settings_.port, [this](asio::ip::tcp::socket socket, const asio::ip::address& addr) {
        const int64_t now = Now();
        asio::error_code ec;
        const auto remote = socket.remote_endpoint(ec);
        if (ec || stopped_ || refusals_.Barred(addr, now, kLog)) {
          acceptor_.Release(addr);
          socket.close(ec);
          return;
        }
        const uint64_t id = nextId_++;
        auto s = std::make_shared<RouterSession>(*this, std::move(socket), id, remote, now);
        sessions_.emplace(id, s);
        Log::InfoAt(kLog, id, "open from {}:{}", addr.to_string(), remote.port());
        s->Start();
      });
  Log::InfoAt(kLog, 0, "routing relay connections on {}:{}", settings_.bind, port);
  asio::post(ctx_, [this] { ScheduleTick(); });
  return port;
}

void RelayRouter::Stop() {
  asio::post(ctx_, [this] {
    if (stopped_) return;
    stopped_ = true;
    acceptor_.Close();
    tickTimer_.cancel();
    auto open = sessions_;
    for (auto& [id, s] : open) s->Close("server stopping");
  });
}

void RelayRouter::ScheduleTick() {
  if (stopped_) return;
  tickTimer_.expires_after(std::chrono::milliseconds(kTickMs));
  tickTimer_.async_wait([this](const asio::error_code& ec) {
    if (ec || stopped_) return;
    Tick();
    ScheduleTick();
  });
}

void RelayRouter::Tick() {
  const int64_t now = Now();
  std::vector<std::shared_ptr<RouterSession>> all;
  all.reserve(sessions_.size());
  for (auto& [id, s] : sessions_) all.push_back(s);
  for (auto& s : all) s->Tick(now);
  if (now - lastPruneMs_ >= 1000) {
    lastPruneMs_ = now;
    refusals_.Prune(now);
  }
}

void RelayRouter::Refuse(RouterSession& s, const asio::ip::address& player, std::string_view reason) {
  s.Close(fmt::format("refused: {}", reason), Log::Level::Warning);
  if (refusals_.Count(player, Now())) {
    Log::WarnAt(kLog, 0, "address {} barred for {} s after {} refused joins within a minute", player.to_string(),
                JoinRefusals::kBarMs / 1000, settings_.refusalsPerMinuteBar);
  }
}

void RelayRouter::OnClosed(RouterSession& s) {
  acceptor_.Release(s.Remote().address());
  sessions_.erase(s.Id());
}
