/*
 * Keeps one control link to the front, turning its packets into relay calls and the relay's events
 * into packets. Start installs the room-closed hook before it posts the first Dial; a connected
 * channel sends the hello first, then a load report, and its close callback ends the rooms and
 * schedules the next dial. A null channel_ means there is no link, and events raised then are not
 * sent. The link state belongs to the context behind ctx_; registered_, draining_, rooms_ and the
 * lock-guarded loop figures can be read from other threads.
 */
#include "server/shard/ShardAgent.h"

#include <algorithm>
#include <climits>

#include <asio/connect.hpp>
#include <asio/post.hpp>
#include <time.h>
#include <unistd.h>

#include "base/Log.h"
#include "net/wire/WireDefaults.h"
#include "net/wire/proto/BattleDataType.pb.h"
#include "net/wire/proto/PktType.pb.h"
#include "server/control/ControlChannel.h"
#include "server/control/proto/ControlDataType.pb.h"
#include "server/relay/RelayServer.h"

namespace {
constexpr const char* kLog = "shard";

int64_t ClockNs(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

std::string HostName() {
  char buf[256] = {};
  if (gethostname(buf, sizeof buf - 1) != 0 || buf[0] == '\0') return "shard";
  return buf;
}
}  // namespace

// The id is the host name plus the advertised port: host "node1" and "relay:7000" give
// "node1:7000". It reads advertise_, so that member has to be declared ahead of id_. With no
// colon, npos + 1 wraps to 0 and the whole string is appended.
ShardAgent::ShardAgent(asio::io_context& relayCtx, const ServerConfig& config, std::string advertise)
    : ctx_(relayCtx),
      config_(config),
      advertise_(std::move(advertise)),
      id_(HostName() + ":" + advertise_.substr(advertise_.rfind(':') + 1)),
      resolver_(relayCtx),
      redialTimer_(relayCtx),
      reportTimer_(relayCtx) {}

ShardAgent::~ShardAgent() = default;

void ShardAgent::Start(RelayServer* relay) {
  relay_ = relay;
  relay_->SetRoomClosedHook([this](uint32_t uid) { OnRoomClosed(uid); });
  asio::post(ctx_, [this] {
    Dial();
    ScheduleReport();
  });
}

void ShardAgent::Stop() {
  // Cancelling can't recall a handler that is already queued with success, so the handlers test
  // stopped_ as well.
  asio::post(ctx_, [this] {
    stopped_ = true;
    resolver_.cancel();
    redialTimer_.cancel();
    reportTimer_.cancel();
    if (channel_) channel_->Close("shard stopping");
  });
}

void ShardAgent::Dial() {
  if (stopped_ || channel_) return;
  const std::string& front = config_.front;
  // The last colon splits host from port, so "[::1]:7000" gives "[::1]" and "7000"; the brackets
  // then come off because the resolver wants the bare address.
  const size_t colon = front.rfind(':');
  std::string host = colon == std::string::npos ? front : front.substr(0, colon);
  const std::string port = colon == std::string::npos ? "6673" : front.substr(colon + 1);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  resolver_.async_resolve(host, port, [this](const asio::error_code& ec, asio::ip::tcp::resolver::results_type r) {
    if (stopped_) return;
    if (ec) {
      if (!dialLogged_)
        Log::WarnAt(kLog, 0, "front {} not found: {}; trying again every second", config_.front, ec.message());
      dialLogged_ = true;
      Redial();
      return;
    }
    auto socket = std::make_shared<asio::ip::tcp::socket>(ctx_);
    asio::async_connect(*socket, r, [this, socket](const asio::error_code& e, const asio::ip::tcp::endpoint& ep) {
      if (stopped_) return;
      if (e) {
        if (!dialLogged_)
          Log::WarnAt(kLog, 0, "front {} refused: {}; trying again every second", config_.front, e.message());
        dialLogged_ = true;
        Redial();
        return;
      }
      dialLogged_ = false;
      channel_ = std::make_shared<ControlChannel>(std::move(*socket), nextChannelId_++, ep.address(), kLog);
      channel_->Start({[this](int32_t type, const std::string& body) { OnFrame(type, body); },
                       [this](std::string_view why) {
                         // Cleared before the rooms close: events raised meanwhile then find no
                         // link, and the later Dial would return at once on a non-null channel_.
                         channel_.reset();
                         const bool was = registered_.exchange(false);
                         if (relay_->RoomCount() > 0)
                           Log::WarnAt(kLog, 0, "link to the front lost ({}): its {} rooms here close", why,
                                       relay_->RoomCount());
                         else if (was) Log::WarnAt(kLog, 0, "link to the front lost ({})", why);
                         relay_->CloseAllRooms("the front is gone");
                         rooms_ = relay_->RoomCount();
                         CheckDrained();
                         Redial();
                       }});
      jproto::ShardHelloOperate hello;
      hello.set_id(id_);
      hello.set_advertise(advertise_);
      hello.set_capacity(config_.rooms.maxRooms);
      hello.set_build(WireDefaults::kVersion);
      hello.set_secret(config_.control.secret);
      channel_->Send(jproto::SHARD_HELLO_OPERATE, hello);
      SendLoad();
    });
  });
}

void ShardAgent::Redial() {
  if (stopped_) return;
  redialTimer_.expires_after(std::chrono::milliseconds(kRedialMs));
  redialTimer_.async_wait([this](const asio::error_code& ec) {
    if (!ec) Dial();
  });
}

void ShardAgent::OnFrame(int32_t type, const std::string& body) {
  switch (type) {
    case jproto::SHARD_HELLO_OPERATE:
      if (!registered_.exchange(true))
        Log::InfoAt(kLog, 0, "registered with the front {} as {} (relay at {})", config_.front, id_, advertise_);
      return;
    case jproto::ROOM_INFO_NOTIFY:
      // A room is placed by two packets: this one is kept until the join response with the slots
      // arrives, and a body that fails to parse leaves the switch to close the link.
      havePendingInfo_ = pendingInfo_.ParseFromString(body);
      if (havePendingInfo_) return;
      break;
    case jproto::JOIN_RESPONSE_OPERATE: {
      jproto::JoinResponseOperate slots;
      if (!slots.ParseFromString(body)) break;
      jproto::JoinResponseOperate ack;
      const bool matches =
          havePendingInfo_ && slots.datas_size() > 0 && slots.datas(0).roomuid() == pendingInfo_.roomuid();
      // ack stays empty unless the uids match and the relay opens the room, so an answer without
      // slots is the refusal. Either way the pending info is spent, and another join response
      // needs a new one first.
      if (matches && relay_->OpenPlacedRoom(slots, pendingInfo_)) ack = slots;
      havePendingInfo_ = false;
      rooms_ = relay_->RoomCount();
      // The tokens stay here: the front knows them, the answer needs only the slots.
      for (auto& d : *ack.mutable_datas()) d.clear_token();
      channel_->Send(jproto::JOIN_RESPONSE_OPERATE, ack);
      return;
    }
    case jproto::ROOM_DESTROY_OPERATE: {
      jproto::RoomDestroyOperate op;
      if (!op.ParseFromString(body)) break;
      relay_->DestroyRoom(op);
      return;
    }
    default: Log::WarnAt(kLog, 0, "control packet type {} ignored", type); return;
  }
  channel_->Close(fmt::format("control packet type {} does not decode", type), Log::Level::Warning);
}

void ShardAgent::ScheduleReport() {
  if (stopped_) return;
  reportTimer_.expires_after(std::chrono::milliseconds(kReportMs));
  reportTimer_.async_wait([this](const asio::error_code& ec) {
    if (ec || stopped_) return;
    SendLoad();
    ScheduleReport();
  });
}

std::vector<int> ShardAgent::LoopCpuPermille() const {
  std::lock_guard<std::mutex> g(loopLock_);
  return loopPermille_;
}

void ShardAgent::SendLoad() {
  // The relay's CPU is that of its busiest event loop: a room waits for its own loop only,
  // so one loop at its limit is a full shard however idle the others are.
  const std::vector<int64_t> cpu = relay_->LoopCpuNs();
  const int64_t wall = ClockNs(CLOCK_MONOTONIC);
  std::vector<int> perLoop(cpu.size(), 0);
  // Each share is CPU time over the wall time since the previous call, not over a fixed second,
  // because connecting and draining call this too: 250 ms of CPU in 500 ms gives 500. The first
  // call has no baseline and reports zeros.
  if (lastWallNs_ >= 0 && wall > lastWallNs_ && lastLoopCpuNs_.size() == cpu.size()) {
    for (size_t i = 0; i < cpu.size(); ++i)
      perLoop[i] =
          static_cast<int>(std::clamp<int64_t>((cpu[i] - lastLoopCpuNs_[i]) * 1000 / (wall - lastWallNs_), 0, 1000));
  }
  lastLoopCpuNs_ = cpu;
  lastWallNs_ = wall;
  const int permille = perLoop.empty() ? 0 : *std::max_element(perLoop.begin(), perLoop.end());
  {
    std::lock_guard<std::mutex> g(loopLock_);
    loopPermille_ = perLoop;
  }
  rooms_ = relay_->RoomCount();
  // The baseline above moves even without a link, so the first report after a reconnect doesn't
  // average over the whole outage.
  if (!channel_) return;
  jproto::ShardLoadOperate load;
  load.set_rooms(relay_->RoomCount());
  load.set_connections(relay_->ConnectionCount());
  load.set_cpupermille(std::min(permille, 1000));
  load.set_lateframes(static_cast<int32_t>(std::min<int64_t>(relay_->LateFrames(), INT32_MAX)));
  load.set_draining(draining_);
  channel_->Send(jproto::SHARD_LOAD_OPERATE, load);
}

void ShardAgent::Drain(std::function<void()> drained) {
  asio::post(ctx_, [this, drained = std::move(drained)] {
    // A second Drain is ignored, its callback included.
    if (draining_.exchange(true)) return;
    drained_ = drained;
    relay_->SetDraining();
    Log::InfoAt(kLog, 0, "draining: no new rooms, {} rooms to finish", relay_->RoomCount());
    SendLoad();
    // A shard with no rooms gets no later close to trigger this, so it is checked here at once.
    CheckDrained();
  });
}

void ShardAgent::CheckDrained() {
  if (!draining_ || !drained_ || relay_->RoomCount() > 0) return;
  // Emptied before the call, so the callback runs once even if it leads back here.
  auto done = std::move(drained_);
  drained_ = nullptr;
  done();
}

void ShardAgent::OnSlotAdmitted(uint32_t roomUid, int32_t slot) {
  if (!channel_) return;
  jproto::RoomInfoUptOperate op;
  op.set_roomuid(roomUid);
  op.set_playeridx(static_cast<uint32_t>(slot));
  channel_->Send(jproto::ROOM_INFO_UPT_OPERATE, op);
}

void ShardAgent::OnSlotLost(const jproto::BattleLostConnOperate& op) {
  if (channel_) channel_->Send(jproto::BATTLE_LOST_CONN_OPERATE, op);
}

void ShardAgent::OnRelayTimeOut(const jproto::RelayTimeOutOperate& op) {
  if (channel_) channel_->Send(jproto::RELAY_TIME_OUT_OPERATE, op);
  // Called after the relay forgot the room.
  rooms_ = relay_->RoomCount();
  asio::post(ctx_, [this] { CheckDrained(); });
}

void ShardAgent::OnRoomClosed(uint32_t roomUid) {
  // Pending totals go first, so a later flush doesn't name a room whose destroy message has
  // already been sent.
  frames_.erase(roomUid);
  if (channel_) {
    jproto::RoomDestroyOperate op;
    op.set_roomuid(roomUid);
    channel_->Send(jproto::ROOM_DESTROY_OPERATE, op);
  }
  rooms_ = relay_->RoomCount();
  // The relay forgets the room right after this call.
  asio::post(ctx_, [this] { CheckDrained(); });
}

void ShardAgent::OnFramesSent(uint32_t roomUid, int32_t framesSent) {
  // A newer total overwrites the older: 10 then 12 for one room before the flush sends just 12.
  // flushPosted_ keeps it to one posted flush at a time.
  frames_[roomUid] = framesSent;
  if (flushPosted_) return;
  flushPosted_ = true;
  asio::post(ctx_, [this] { FlushFrames(); });
}

void ShardAgent::FlushFrames() {
  flushPosted_ = false;
  if (!channel_ || frames_.empty()) {
    frames_.clear();
    return;
  }
  jproto::ShardFramesOperate op;
  // The two repeated fields run in parallel: entry i of one belongs to entry i of the other.
  for (const auto& [uid, n] : frames_) {
    op.add_roomuid(uid);
    op.add_framessent(n);
  }
  frames_.clear();
  channel_->Send(jproto::SHARD_FRAMES_OPERATE, op);
}
