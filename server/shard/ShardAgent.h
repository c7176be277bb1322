#pragma once
// A shard's side of the control link, on the relay context: dials the front's control port,
// says hello (id, relay address, room capacity, build, the shared secret), reports its load
// every second, opens and ends the rooms the front places here, and carries the relay's
// reports back as operation messages (frame totals gathered into one message per turn of the
// context). When the link is lost the front has ended this shard's rooms already: they close
// here too, and the agent dials again after a second.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include "net/wire/proto/RoomDataType.pb.h"
#include "server/common/IRelayEvents.h"
#include "server/common/ServerConfig.h"

class ControlChannel;
class RelayServer;

class ShardAgent : public IRelayEvents {
 public:
  static constexpr int64_t kReportMs = 1000;
  static constexpr int64_t kRedialMs = 1000;

  ShardAgent(asio::io_context& relayCtx, const ServerConfig& config, std::string advertise);
  ~ShardAgent() override;

  // Starts dialling the front (relay context); `relay` outlives the agent's handlers.
  void Start(RelayServer* relay);
  void Stop();
  // No new rooms; `drained` runs on the relay context once the last room has closed.
  void Drain(std::function<void()> drained);

  // Readable from any thread (health checks).
  bool Registered() const { return registered_; }
  bool DrainingNow() const { return draining_; }
  int Rooms() const { return rooms_; }
  // Each relay loop's CPU use (per mille of one core) over the last report's second.
  std::vector<int> LoopCpuPermille() const;

  void OnSlotAdmitted(uint32_t roomUid, int32_t slot) override;
  void OnSlotLost(const jproto::BattleLostConnOperate& op) override;
  void OnRelayTimeOut(const jproto::RelayTimeOutOperate& op) override;
  void OnFramesSent(uint32_t roomUid, int32_t framesSent) override;
  void OnRoomClosed(uint32_t roomUid);

 private:
  void Dial();
  void Redial();
  void OnFrame(int32_t type, const std::string& body);
  void ScheduleReport();
  void SendLoad();
  void FlushFrames();
  void CheckDrained();

  asio::io_context& ctx_;
  const ServerConfig& config_;
  const std::string advertise_;
  const std::string id_;
  RelayServer* relay_ = nullptr;
  asio::ip::tcp::resolver resolver_;
  asio::steady_timer redialTimer_;
  asio::steady_timer reportTimer_;
  std::shared_ptr<ControlChannel> channel_;
  uint64_t nextChannelId_ = 1;
  bool stopped_ = false;
  bool dialLogged_ = false;
  jproto::RoomInfoNotify pendingInfo_;
  bool havePendingInfo_ = false;
  std::map<uint32_t, int32_t> frames_;  // since the last flush
  bool flushPosted_ = false;
  std::function<void()> drained_;
  // The relay loops' thread CPU at the last report, and the share each used since.
  std::vector<int64_t> lastLoopCpuNs_;
  int64_t lastWallNs_ = -1;
  mutable std::mutex loopLock_;
  std::vector<int> loopPermille_;
  std::atomic<bool> registered_{false};
  std::atomic<bool> draining_{false};
  std::atomic<int> rooms_{0};
};
