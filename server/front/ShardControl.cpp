/*
 * Runs the front's end of the control link from three inputs: frames from shards, calls from the
 * lobby and a repeating timer. Listen gives each accepted link an entry in shards_; OnFrame holds
 * it to a hello first and then dispatches its reports. OpenRoom goes through Place, which reserves
 * a uid and queues an Open that OnAck later matches by position, while rooms that cannot be placed
 * sit in waiting_ until Tick retries them. Lose ends the rooms of a registered shard. Nothing here
 * locks, so calls and handlers must all run on the one lobby context.
 */
#include "server/front/ShardControl.h"

#include <set>

#include <asio/post.hpp>
#include <sodium.h>

#include "base/Log.h"
#include "net/wire/proto/BattleDataType.pb.h"
#include "net/wire/proto/PktType.pb.h"
#include "server/control/ControlChannel.h"

namespace {
constexpr const char* kLog = "control";
// Deadlines are looked at once per tick, so they can fire about this much late: an open due at
// 2000 ms may be given up at 2200 ms.
constexpr int64_t kTickMs = 200;

// A digest of the secret, so that comparing two never depends on their lengths or contents.
std::string Digest(const std::string& secret) {
  unsigned char out[crypto_generichash_BYTES];
  crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(secret.data()), secret.size(), nullptr, 0);
  return std::string(reinterpret_cast<const char*>(out), sizeof out);
}
}  // namespace

// Answers always arrive later on the lobby context, as they do from a relay in the process.
void ShardControl::Answer(std::function<void(const jproto::JoinResponseOperate&)> done,
                          const jproto::JoinResponseOperate& resp) {
  if (!done) return;
  asio::post(ctx_, [done = std::move(done), resp] { done(resp); });
}

// acceptor_ is given the member nowMs_ because the parameter has been moved from by then; this
// relies on nowMs_ being declared before acceptor_ in the class. config and directory are held by
// reference and must outlive this object.
ShardControl::ShardControl(asio::io_context& ctx, const ServerConfig& config, RoomDirectory& directory,
                           std::function<int64_t()> nowMs, Records records)
    : ctx_(ctx),
      config_(config),
      directory_(directory),
      nowMs_(std::move(nowMs)),
      records_(std::move(records)),
      acceptor_(ctx, kLog, config.control.maxConnections, config.control.maxPerAddress, nowMs_),
      tickTimer_(ctx),
      secretDigest_(Digest(config.control.secret)) {}

ShardControl::~ShardControl() = default;

uint16_t ShardControl::Listen() {
  const uint16_t port = acceptor_.Listen(
      config_.bind, config_.control.port, [this](asio::ip::tcp::socket socket, const asio::ip::address& remote) {
        const uint64_t id = nextId_++;
        auto ch = std::make_shared<ControlChannel>(std::move(socket), id, remote, kLog);
        // The entry must exist before Start, because OnFrame drops frames whose id is not in
        // shards_. Both clocks start now, so the hello deadline runs from the accept.
        Shard& s = shards_[id];
        s.channel = ch;
        s.acceptedMs = s.lastHeardMs = nowMs_();
        Log::InfoAt(kLog, id, "open from {}", remote.to_string());
        ch->Start({[this, id](int32_t type, const std::string& body) { OnFrame(id, type, body); },
                   [this, id, remote](std::string_view why) {
                     acceptor_.Release(remote);
                     if (shards_.count(id) != 0) Lose(id, std::string(why));
                   }});
      });
  if (config_.control.secret.empty())
    Log::WarnAt(kLog, 0, "no control.secret set: any process that reaches port {} can act as a shard", port);
  ScheduleTick();
  return port;
}

void ShardControl::Stop() {
  if (stopped_) return;
  // Set before anything closes, so that the timer does not rearm and OpenRoom answers empty from
  // here on.
  stopped_ = true;
  acceptor_.Close();
  tickTimer_.cancel();
  // The pointers are copied out first, because closing a channel can lead to Lose, which erases
  // from shards_ and would break a loop over it. Tick gathers its losses before closing for the
  // same reason.
  std::vector<std::shared_ptr<ControlChannel>> open;
  for (auto& [id, s] : shards_) open.push_back(s.channel);
  for (auto& ch : open) ch->Close("front stopping");
  for (auto& w : waiting_) Answer(std::move(w.done), {});
  waiting_.clear();
}

void ShardControl::ScheduleTick() {
  if (stopped_) return;
  tickTimer_.expires_after(std::chrono::milliseconds(kTickMs));
  tickTimer_.async_wait([this](const asio::error_code& ec) {
    if (ec || stopped_) return;
    Tick();
    ScheduleTick();
  });
}

void ShardControl::Tick() {
  const int64_t now = nowMs_();
  std::vector<std::pair<uint64_t, std::string>> lost;
  for (auto& [id, s] : shards_) {
    if (!s.hello && now - s.acceptedMs >= kHelloMs) {
      lost.emplace_back(id, fmt::format("no hello within {} ms", kHelloMs));
    } else if (s.hello && now - s.lastHeardMs >= kSilenceMs) {
      lost.emplace_back(id, fmt::format("silent for {} ms", now - s.lastHeardMs));
    } else {
      for (auto& o : s.opens) {
        // An Open whose done is empty has been answered already. It stays queued past its deadline
        // so that acknowledgements keep matching by position: if A times out with B behind it, A's
        // late reply still pops A, and B's reply pops B.
        if (o.done && now >= o.deadlineMs) {
          const uint32_t uid = o.slots.datas(0).roomuid();
          Log::WarnAt(kLog, id, "shard {} did not acknowledge room {} within {} ms; its players wait again",
                      s.info.id(), uid, kOpenAckMs);
          directory_.Remove(uid);
          Answer(std::move(o.done), {});
          // A moved-from std::function is left in an unspecified state, so it is emptied
          // explicitly; OnAck and Lose test it.
          o.done = nullptr;
        }
      }
    }
  }
  for (const auto& [id, why] : lost) {
    auto it = shards_.find(id);
    if (it != shards_.end()) it->second.channel->Close(why, Log::Level::Warning);
  }
  PlaceWaiting();
}

void ShardControl::OnFrame(uint64_t id, int32_t type, const std::string& body) {
  auto it = shards_.find(id);
  if (it == shards_.end()) return;
  Shard& s = it->second;
  // Any frame counts as a sign of life, but only a load report renews reportMs. A shard that sends
  // other frames without reports stays registered, yet gets no new rooms once its report is more
  // than 2000 ms old.
  s.lastHeardMs = nowMs_();
  if (!s.hello) {
    if (type != jproto::SHARD_HELLO_OPERATE) {
      s.channel->Close(fmt::format("refused: packet type {} before the hello", type), Log::Level::Warning);
      return;
    }
    OnHello(id, s, body);
    return;
  }
  switch (type) {
    case jproto::SHARD_LOAD_OPERATE: {
      jproto::ShardLoadOperate load;
      // Leaving this switch by break means the body is malformed and leads to the close below;
      // handled packets return.
      if (!load.ParseFromString(body)) break;
      if (load.draining() && !s.load.draining())
        Log::InfoAt(kLog, id, "shard {} drains: no new rooms ({} live)", s.info.id(), load.rooms());
      s.load = load;
      s.reportMs = s.lastHeardMs;
      return;
    }
    case jproto::JOIN_RESPONSE_OPERATE: OnAck(s, body); return;
    case jproto::ROOM_INFO_UPT_OPERATE: {
      jproto::RoomInfoUptOperate op;
      if (!op.ParseFromString(body)) break;
      if (Hosts(s, op.roomuid()) && lobby_) lobby_->OnSlotAdmitted(op.roomuid(), static_cast<int32_t>(op.playeridx()));
      return;
    }
    case jproto::BATTLE_LOST_CONN_OPERATE: {
      jproto::BattleLostConnOperate op;
      if (!op.ParseFromString(body)) break;
      if (Hosts(s, op.lostplayerroomid()) && lobby_) lobby_->OnSlotLost(op);
      return;
    }
    case jproto::RELAY_TIME_OUT_OPERATE: {
      jproto::RelayTimeOutOperate op;
      if (!op.ParseFromString(body)) break;
      if (!Hosts(s, op.roomuid())) return;
      directory_.Remove(op.roomuid());
      if (lobby_) lobby_->OnRelayTimeOut(op);
      return;
    }
    case jproto::ROOM_DESTROY_OPERATE: {
      // The shard closed the room after its linger: the router forgets it.
      jproto::RoomDestroyOperate op;
      if (!op.ParseFromString(body)) break;
      if (Hosts(s, op.roomuid())) directory_.Remove(op.roomuid());
      return;
    }
    case jproto::SHARD_FRAMES_OPERATE: {
      jproto::ShardFramesOperate op;
      // The two lists run in parallel, entry i of one belonging to entry i of the other, so
      // unequal lengths count as malformed.
      if (!op.ParseFromString(body) || op.roomuid_size() != op.framessent_size()) break;
      for (int i = 0; i < op.roomuid_size(); ++i)
        if (Hosts(s, op.roomuid(i)) && lobby_) lobby_->OnFramesSent(op.roomuid(i), op.framessent(i));
      return;
    }
    default: Log::WarnAt(kLog, id, "shard {}: packet type {} ignored", s.info.id(), type); return;
  }
  s.channel->Close(fmt::format("packet type {} does not decode", type), Log::Level::Warning);
}

void ShardControl::OnHello(uint64_t id, Shard& s, const std::string& body) {
  jproto::ShardHelloOperate hello;
  if (!hello.ParseFromString(body)) {
    s.channel->Close("refused: the hello does not decode", Log::Level::Warning);
    return;
  }
  const std::string digest = Digest(hello.secret());
  // Cleared before hello is copied into s.info, so the secret is not kept with the shard's data.
  hello.clear_secret();
  if (sodium_memcmp(digest.data(), secretDigest_.data(), digest.size()) != 0) {
    s.channel->Close("refused: wrong control secret", Log::Level::Warning);
    return;
  }
  if (hello.id().empty() || hello.advertise().empty() || hello.capacity() < 1) {
    s.channel->Close("refused: a hello without id, address or capacity", Log::Level::Warning);
    return;
  }
  // Rooms are tied to a shard by its id string, so two links with one id would both pass Hosts. A
  // shard that reconnects is refused until its old link has closed or been dropped for silence.
  for (const auto& [other, o] : shards_) {
    if (other != id && o.hello && o.info.id() == hello.id()) {
      s.channel->Close(fmt::format("refused: shard id {} is registered already", hello.id()), Log::Level::Warning);
      return;
    }
  }
  s.hello = true;
  s.info = hello;
  // The answer tells the shard it is registered: the front's build, no secret.
  jproto::ShardHelloOperate answer;
  answer.set_id("front");
  answer.set_build(hello.build());
  s.channel->Send(jproto::SHARD_HELLO_OPERATE, answer);
  Log::InfoAt(kLog, id, "shard {} registered: relay at {}, {} rooms, build {}", hello.id(), hello.advertise(),
              hello.capacity(), hello.build());
}

bool ShardControl::Hosts(const Shard& s, uint32_t uid) const {
  auto r = directory_.Find(uid);
  return r && r->shardId == s.info.id();
}

void ShardControl::OnAck(Shard& s, const std::string& body) {
  jproto::JoinResponseOperate ack;
  if (s.opens.empty() || !ack.ParseFromString(body)) {
    s.channel->Close("an acknowledgement nobody asked for", Log::Level::Warning);
    return;
  }
  // Opens are answered in the order they were sent, so the reply belongs to the oldest one, which
  // is popped even when the reply is a refusal.
  Open o = std::move(s.opens.front());
  s.opens.pop_front();
  const uint32_t uid = o.slots.datas(0).roomuid();
  // Acceptance means the same number of slots and the same uid. An empty reply is a refusal: its
  // size 0 differs from the one or more slots sent, and && stops before datas(0) is read.
  const bool ok = ack.datas_size() == o.slots.datas_size() && ack.datas(0).roomuid() == uid;
  if (!o.done) {
    // Answered already (too late): the room is no longer the lobby's.
    if (ok) {
      jproto::RoomDestroyOperate op;
      op.set_roomuid(uid);
      s.channel->Send(jproto::ROOM_DESTROY_OPERATE, op);
    }
    return;
  }
  if (!ok) {
    Log::WarnAt(kLog, 0, "shard {} refused room {}; its players wait again", s.info.id(), uid);
    directory_.Remove(uid);
    Answer(std::move(o.done), {});
    return;
  }
  Answer(std::move(o.done), o.slots);
}

void ShardControl::Lose(uint64_t id, const std::string& why) {
  auto it = shards_.find(id);
  if (it == shards_.end()) return;
  // Taken out of the map first, so that lobby calls made below no longer find this shard in
  // LiveShards or as a target for Place.
  Shard s = std::move(it->second);
  shards_.erase(it);
  if (!s.hello) return;
  const auto uids = directory_.RoomsOf(s.info.id());
  Log::WarnAt(kLog, id, "shard {} lost ({}): {} rooms end without results", s.info.id(), why, uids.size());
  for (auto& o : s.opens) {
    if (o.done) Answer(std::move(o.done), {});
  }
  for (uint32_t uid : uids) {
    directory_.Remove(uid);
    jproto::RelayTimeOutOperate op;
    op.set_roomuid(uid);
    if (lobby_) lobby_->OnRelayTimeOut(op);
  }
}

bool ShardControl::Place(const jproto::JoinRequestOperate& req, const jproto::RoomInfoNotify& room,
                         std::function<void(const jproto::JoinResponseOperate&)>& done) {
  const int64_t now = nowMs_();
  std::vector<ShardPlacer::Shard> table;
  std::vector<uint64_t> ids;
  for (const auto& [id, s] : shards_) {
    if (!s.hello || s.reportMs < 0) continue;
    ShardPlacer::Shard p;
    p.id = s.info.id();
    p.draining = s.load.draining();
    // The rooms this front placed there, its report's count may lag behind them.
    p.rooms = static_cast<int>(directory_.RoomsOf(p.id).size());
    p.capacity = s.info.capacity();
    p.cpuPermille = s.load.cpupermille();
    p.reportMs = s.reportMs;
    table.push_back(p);
    ids.push_back(id);
  }
  const int pick = ShardPlacer::Pick(table, now, ShardPlacer::ModeNamed(config_.rooms.placement));
  if (pick < 0) return false;
  Shard& s = shards_[ids[static_cast<size_t>(pick)]];
  const auto uid = directory_.Allocate({s.info.id(), s.info.advertise()});
  if (!uid) {
    Log::ErrorAt(kLog, 0, "every room uid has been used: restart the front");
    return false;
  }
  // Random, non-zero and distinct within the room; they go to the shard and the players only.
  Open o;
  std::set<int32_t> used;
  for (int i = 0; i < req.playeruidlist_size(); ++i) {
    int32_t token = 0;
    while (token == 0 || used.count(token) != 0) randombytes_buf(&token, sizeof token);
    used.insert(token);
    jproto::JoinData* d = o.slots.add_datas();
    d->set_roomuid(*uid);
    d->set_playeridx(static_cast<uint32_t>(i));
    d->set_token(token);
    d->set_playeruid(req.playeruidlist(i));
  }
  jproto::RoomInfoNotify info = room;
  info.set_roomuid(*uid);
  // done is taken only now that a shard and a uid are settled; on each false return above the
  // caller still holds it and can queue the room.
  o.done = std::move(done);
  o.deadlineMs = now + kOpenAckMs;
  Log::InfoAt(kLog, 0, "room {} placed on shard {}", *uid, s.info.id());
  const jproto::JoinResponseOperate slots = o.slots;
  // Queued before sending, so that an acknowledgement, or a Lose set off by the send, finds it.
  // slots was copied because o is moved from here.
  s.opens.push_back(std::move(o));
  // A send that closes the link loses the shard, and with it this open (answered empty).
  auto channel = s.channel;
  channel->Send(jproto::ROOM_INFO_NOTIFY, info);
  channel->Send(jproto::JOIN_RESPONSE_OPERATE, slots);
  return true;
}

void ShardControl::PlaceWaiting() {
  const int64_t now = nowMs_();
  // First come, first served: when the front room cannot be placed, those behind it are not tried.
  // Rooms are queued in order of arrival, so the front one is also the first to expire.
  while (!waiting_.empty()) {
    Waiting& w = waiting_.front();
    if (now - w.sinceMs >= kNoShardWaitMs) {
      Answer(std::move(w.done), {});
      waiting_.pop_front();
      continue;
    }
    if (!Place(w.req, w.room, w.done)) break;
    waiting_.pop_front();
  }
  if (!waiting_.empty() && (lastNoShardLogMs_ < 0 || now - lastNoShardLogMs_ >= kNoShardLogMs)) {
    lastNoShardLogMs_ = now;
    Log::WarnAt(kLog, 0, "no shard can take a room: {} rooms wait ({} shards registered)", waiting_.size(),
                LiveShards());
  }
}

void ShardControl::OpenRoom(const jproto::JoinRequestOperate& req, const jproto::RoomInfoNotify& room,
                            std::function<void(const jproto::JoinResponseOperate&)> done) {
  // Tick and OnAck read slots.datas(0), so a room without players must not become an Open.
  if (stopped_ || req.playeruidlist_size() < 1) {
    Answer(std::move(done), {});
    return;
  }
  // Behind rooms that wait already, so that the order holds.
  if (waiting_.empty() && Place(req, room, done)) return;
  waiting_.push_back({req, room, std::move(done), nowMs_()});
  PlaceWaiting();
}

// The directory entry stays for now; it goes when the shard reports the room destroyed or timed
// out, or is lost. A uid without a route is ignored.
void ShardControl::DestroyRoom(const jproto::RoomDestroyOperate& op) {
  auto route = directory_.Find(op.roomuid());
  if (!route) return;
  for (auto& [id, s] : shards_) {
    if (s.hello && s.info.id() == route->shardId) s.channel->Send(jproto::ROOM_DESTROY_OPERATE, op);
  }
}

void ShardControl::RecordResult(uint32_t roomUid, const std::string& resultJson) {
  if (records_.result) records_.result(roomUid, resultJson);
}

void ShardControl::RecordDigests(uint32_t roomUid, const std::string& digestsText) {
  if (records_.digests) records_.digests(roomUid, digestsText);
}

int ShardControl::LiveShards() const {
  int n = 0;
  for (const auto& [id, s] : shards_) n += s.hello ? 1 : 0;
  return n;
}

nlohmann::json ShardControl::Status() const {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& [id, s] : shards_) {
    if (!s.hello) continue;
    // The room count comes from the directory, while connections, CPU and late frames come from
    // the last report and read 0 before the first one.
    out.push_back({{"id", s.info.id()},
                   {"relay", s.info.advertise()},
                   {"capacity", s.info.capacity()},
                   {"rooms", directory_.RoomsOf(s.info.id()).size()},
                   {"connections", s.load.connections()},
                   {"cpu_permille", s.load.cpupermille()},
                   {"late_frames", s.load.lateframes()},
                   {"draining", s.load.draining()}});
  }
  return out;
}
