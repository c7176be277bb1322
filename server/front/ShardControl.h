#pragma once
// The front's side of the control link, on the lobby context: accepts the shards on
// control.port, checks each one's hello (the shared secret, compared in constant time and
// never logged), keeps their load reports, and is the lobby's IRelayControl. A room is placed
// by ShardPlacer, its uid comes from the RoomDirectory, its tokens from here; the shard
// acknowledges the open in order. The shards' reports reach the lobby's IRelayEvents for the
// rooms each shard hosts (a report on another shard's room is ignored). A shard silent for
// 3 s, or whose link closes, is lost: its rooms end without results. Every wait has a
// deadline: an open not acknowledged within 2 s gets an empty answer (the players wait
// again), and a room no shard can take waits at most 30 s for one.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <nlohmann/json.hpp>

#include "server/common/IRelayControl.h"
#include "server/common/IRelayEvents.h"
#include "server/common/LimitedAcceptor.h"
#include "server/common/ServerConfig.h"
#include "server/control/proto/ControlDataType.pb.h"
#include "server/front/RoomDirectory.h"
#include "server/front/ShardPlacer.h"

class ControlChannel;

class ShardControl : public IRelayControl {
 public:
  static constexpr int64_t kSilenceMs = 3000;
  static constexpr int64_t kHelloMs = 3000;
  static constexpr int64_t kOpenAckMs = 2000;
  static constexpr int64_t kNoShardWaitMs = 30000;
  static constexpr int64_t kNoShardLogMs = 10000;

  // What the lobby hands over for the match record stays in the front's records.
  struct Records {
    std::function<void(uint32_t, const std::string&)> result;
    std::function<void(uint32_t, const std::string&)> digests;
  };
  ShardControl(asio::io_context& ctx, const ServerConfig& config, RoomDirectory& directory,
               std::function<int64_t()> nowMs, Records records);
  ~ShardControl() override;

  void SetEvents(IRelayEvents* lobby) { lobby_ = lobby; }
  // Binds bind:control.port and starts accepting and its own timer. Throws std::system_error.
  uint16_t Listen();
  void Stop();
  // Runs every deadline passed by now (silent shards, hellos, acknowledgements, waiting rooms).
  void Tick();

  void OpenRoom(const jproto::JoinRequestOperate& req, const jproto::RoomInfoNotify& room,
                std::function<void(const jproto::JoinResponseOperate&)> done) override;
  void DestroyRoom(const jproto::RoomDestroyOperate& op) override;
  void RecordResult(uint32_t roomUid, const std::string& resultJson) override;
  void RecordDigests(uint32_t roomUid, const std::string& digestsText) override;

  // Shards registered and not lost (draining ones included).
  int LiveShards() const;
  // The shards and their loads, for /status.
  nlohmann::json Status() const;

 private:
  struct Open {
    jproto::JoinResponseOperate slots;
    std::function<void(const jproto::JoinResponseOperate&)> done;  // empty once answered
    int64_t deadlineMs = 0;
  };
  struct Shard {
    std::shared_ptr<ControlChannel> channel;
    bool hello = false;
    int64_t acceptedMs = 0;
    int64_t lastHeardMs = 0;
    int64_t reportMs = -1;  // -1: no load report yet
    jproto::ShardHelloOperate info;
    jproto::ShardLoadOperate load;
    std::deque<Open> opens;  // sent, in order, awaiting their acknowledgement
  };
  struct Waiting {
    jproto::JoinRequestOperate req;
    jproto::RoomInfoNotify room;
    std::function<void(const jproto::JoinResponseOperate&)> done;
    int64_t sinceMs = 0;
  };

  void ScheduleTick();
  void OnFrame(uint64_t id, int32_t type, const std::string& body);
  void OnHello(uint64_t id, Shard& s, const std::string& body);
  void OnAck(Shard& s, const std::string& body);
  // The shard's report on `uid` counts only for a room it hosts.
  bool Hosts(const Shard& s, uint32_t uid) const;
  void Lose(uint64_t id, const std::string& why);
  // Places a room now; false when no shard may take it.
  bool Place(const jproto::JoinRequestOperate& req, const jproto::RoomInfoNotify& room,
             std::function<void(const jproto::JoinResponseOperate&)>& done);
  void PlaceWaiting();
  void Answer(std::function<void(const jproto::JoinResponseOperate&)> done, const jproto::JoinResponseOperate& resp);

  asio::io_context& ctx_;
  const ServerConfig& config_;
  RoomDirectory& directory_;
  std::function<int64_t()> nowMs_;
  Records records_;
  IRelayEvents* lobby_ = nullptr;
  LimitedAcceptor acceptor_;
  asio::steady_timer tickTimer_;
  std::string secretDigest_;
  std::map<uint64_t, Shard> shards_;
  std::deque<Waiting> waiting_;
  int64_t lastNoShardLogMs_ = -1;
  uint64_t nextId_ = 1;
  bool stopped_ = false;
};
