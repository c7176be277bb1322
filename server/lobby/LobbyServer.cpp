#include "server/lobby/LobbyServer.h"

#include <algorithm>

#include <asio/post.hpp>
#include <google/protobuf/stubs/logging.h>
#include <sodium.h>

#include "base/Log.h"
#include "net/wire/proto/BattleDataType.pb.h"
#include "net/wire/proto/HeartDataType.pb.h"
#include "net/wire/proto/LoginDataType.pb.h"
#include "net/wire/proto/PktType.pb.h"
#include "net/wire/proto/UserDataType.pb.h"
#include "server/lobby/LobbyConnection.h"
#include "server/lobby/LobbyRequest.h"
#include "server/lobby/LoginAttempt.h"
#include "server/lobby/PasswordHasher.h"
#include "server/store/IAccountStore.h"

namespace {

constexpr const char* kComp = "lobby";
constexpr int kTickMs = 200;

int32_t ClampScore(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The message parser reports what it refuses (invalid UTF-8) on its own; the connection logs
// the refusal already, so the library's line goes to the debug level, in our format.
void RouteLibraryLog() {
  static bool once = [] {
    google::protobuf::SetLogHandler([](google::protobuf::LogLevel, const char*, int, const std::string& msg) {
      Log::DebugAt("proto", 0, "{}", msg);
    });
    return true;
  }();
  (void)once;
}

}  // namespace

LobbyServer::LobbyServer(asio::io_context& ctx, const ServerConfig& config, IAccountStore& store,
                         PasswordHasher& hasher, Clocks clocks)
    : ctx_(ctx), config_(config), store_(store), hasher_(hasher), clocks_(std::move(clocks)),
      acceptor_(ctx, kComp, config.lobby.maxConnections, config.lobby.maxPerAddress, clocks_.nowMs),
      tickTimer_(ctx), shutdownTimer_(ctx),
      matchmaker_(config.rooms), chat_(config.chat, clocks_.nowMs) {
  RouteLibraryLog();
}

LobbyServer::~LobbyServer() { *alive_ = false; }

void LobbyServer::PostBack(std::function<void()> fn) {
  std::weak_ptr<bool> alive = alive_;
  asio::post(ctx_, [alive, fn = std::move(fn)] {
    auto a = alive.lock();
    if (a && *a) fn();
  });
}

uint16_t LobbyServer::Listen() {
  const uint16_t port = acceptor_.Listen(config_.bind, config_.lobby.port,
                                         [this](asio::ip::tcp::socket socket, const asio::ip::address& remote) {
    uint64_t id = nextConnId_++;
    auto c = std::make_shared<LobbyConnection>(id, std::move(socket), remote, *this, config_.lobby.maxPacket,
                                               config_.lobby.maxUnsentBytes, NowMs());
    conns_[id] = c;
    Log::InfoAt(kComp, id, "open from {}", remote.to_string());
    c->Start();
  });
  ScheduleTick();
  return port;
}

void LobbyServer::ScheduleTick() {
  tickTimer_.expires_after(std::chrono::milliseconds(kTickMs));
  tickTimer_.async_wait([this](const asio::error_code& ec) {
    if (ec || stopping_) return;
    Tick();
    ScheduleTick();
  });
}

LobbyConnection* LobbyServer::Conn(uint64_t id) {
  auto it = conns_.find(id);
  return it == conns_.end() || it->second->Closed() ? nullptr : it->second.get();
}

void LobbyServer::Tick() {
  const int64_t now = NowMs();
  const int64_t idleMs = int64_t{config_.lobby.idleSeconds} * 1000;
  const int64_t heartMs = int64_t{config_.lobby.heartbeatSeconds} * 1000;
  std::vector<std::shared_ptr<LobbyConnection>> all;
  for (auto& [id, c] : conns_) all.push_back(c);
  for (auto& c : all) {
    if (c->Closed()) continue;
    if (now - c->LastRecvMs() >= idleMs) {
      c->Close("silent for " + std::to_string(config_.lobby.idleSeconds) + " s");
      continue;
    }
    if (c->session.loggedIn && now - c->LastSendMs() >= heartMs) {
      jproto::HeartNotify h;
      h.set_time(clocks_.unixTime());
      c->Send(jproto::HERAT_NOTIFY, h, now);
    }
  }
  FormRooms();
  std::vector<Room*> live;
  for (auto& [serial, room] : rooms_)
    if (room->Opened()) live.push_back(room.get());
  for (Room* r : live) CheckRoomEnd(*r);
  for (auto it = failures_.begin(); it != failures_.end();) {
    const int64_t window = int64_t{config_.auth.failureWindowSeconds} * 1000;
    auto& f = it->second;
    while (!f.times.empty() && now - f.times.front() >= window) f.times.pop_front();
    if (f.times.empty() && now >= f.lockedUntil) it = failures_.erase(it);
    else ++it;
  }
  chat_.Purge();
}

LobbyServer::Stats LobbyServer::GetStats() const {
  Stats s;
  s.connections = static_cast<int>(conns_.size());
  s.loggedIn = static_cast<int>(online_.size());
  s.queued = static_cast<int>(matchmaker_.Size());
  s.rooms = static_cast<int>(rooms_.size());
  return s;
}

void LobbyServer::OnPacket(const std::shared_ptr<LobbyConnection>& c, int32_t type, const std::string& data) {
  LobbyRequest req;
  if (!LobbyRequest::Decode(type, data, req)) {
    c->Close(std::string(LobbyRequest::Name(req.kind)) + " does not decode");
    return;
  }
  using Kind = LobbyRequest::Kind;
  if (req.kind == Kind::Unknown) {
    if (c->loggedUnknownTypes.size() < 16 && c->loggedUnknownTypes.insert(type).second)
      Log::InfoAt(kComp, c->Id(), "packet type {} is no client request, ignored", type);
    return;
  }
  if (req.kind == Kind::Heart) {
    jproto::HeartNotify h;
    h.set_time(clocks_.unixTime());
    c->Send(jproto::HERAT_NOTIFY, h, NowMs());
    return;
  }
  if (req.kind == Kind::Login || req.kind == Kind::Create) {
    HandleLogin(c, std::move(req.name), std::move(req.pwd), req.kind == Kind::Create);
    return;
  }
  if (req.kind == Kind::Digest) {
    HandleDigest(*c, req.digest);
    return;
  }
  if (!c->session.loggedIn) {
    const char* what = req.kind == Kind::Join ? "join" : req.kind == Kind::Chat ? "chat" : "battle report";
    Log::InfoAt(kComp, c->Id(), "{} before login ignored", what);
    return;
  }
  if (req.kind == Kind::Join) HandleJoin(*c);
  else if (req.kind == Kind::Chat) HandleChat(*c, req.chat);
  else HandleReport(*c, req.report);
}

// ---- logins ----

void LobbyServer::HandleLogin(const std::shared_ptr<LobbyConnection>& c, std::string name, std::string pwd,
                              bool create) {
  const uint64_t id = c->Id();
  auto answer = [&](jproto::LOGIN_RESULT_TYPE r) {
    jproto::LoginResultNotify n;
    n.set_result(r);
    c->Send(jproto::LOGIN_RESULT_NOTIFY, n, NowMs());
  };
  if (c->session.loginInFlight) {
    Log::InfoAt(kComp, id, "login while one is in flight ignored");
    return;
  }
  if (!LobbyRequest::ValidName(name) || pwd.size() > LobbyRequest::kMaxPasswordBytes) {
    Log::InfoAt(kComp, id, "login refused: name {} ({} bytes) or password of {} bytes out of bounds",
                    Log::Quote(name.substr(0, 64)), name.size(), pwd.size());
    sodium_memzero(pwd.data(), pwd.size());
    answer(jproto::AUTH_FAIL);
    return;
  }
  auto f = failures_.find(name);
  if (f != failures_.end() && NowMs() < f->second.lockedUntil) {
    Log::InfoAt(kComp, id, "login refused: {} is locked after repeated failures", Log::Quote(name));
    sodium_memzero(pwd.data(), pwd.size());
    answer(jproto::AUTH_FAIL);
    return;
  }
  if (pendingLogins_ >= config_.auth.maxPending) {
    Log::WarnAt(kComp, id, "login refused: {} logins wait for a hash", pendingLogins_);
    sodium_memzero(pwd.data(), pwd.size());
    answer(jproto::UNKNOW_ERR);
    return;
  }
  if (c->session.loggedIn) Logout(*c, "logging in again");
  c->session.loginInFlight = true;
  ++pendingLogins_;
  StepLogin(std::make_shared<LoginAttempt>(id, std::move(name), std::move(pwd), create));
}

// Each stage either ends the attempt or starts one piece of work on the store or the hasher,
// whose answer is written into the attempt and brings it back here on the lobby context.
void LobbyServer::StepLogin(const std::shared_ptr<LoginAttempt>& at) {
  using Stage = LoginAttempt::Stage;
  auto resume = [this, at](Stage next) {
    at->stage = next;
    PostBack([this, at] { StepLogin(at); });
  };
  auto verify = [this, at, resume] {
    hasher_.Verify(at->account->pwhash, std::move(at->pwd), [at, resume](bool ok, std::string rehash) {
      at->verified = ok;
      at->rehash = std::move(rehash);
      resume(Stage::kVerified);
    });
  };
  switch (at->stage) {
    case Stage::kFind:
      store_.Find(at->name, [at, resume](std::optional<Account> a) {
        at->account = std::move(a);
        resume(Stage::kFound);
      });
      return;
    case Stage::kFound:
      if (at->account) {
        if (at->create) {
          LoginFailed(at->connId, at->name, jproto::AUTH_FAIL, "name taken", false);
        } else {
          verify();
        }
        return;
      }
      // A new name: the hash is made from a copy, the password kept to verify should another
      // login create the same name first.
      hasher_.Hash(std::string(at->pwd), [at, resume](std::string hash) {
        at->hash = std::move(hash);
        resume(Stage::kHashed);
      });
      return;
    case Stage::kHashed:
      if (at->hash.empty()) {
        LoginFailed(at->connId, at->name, jproto::UNKNOW_ERR, "hashing failed", false);
        return;
      }
      store_.Create(at->name, at->hash, clocks_.unixTime(), [at, resume](std::optional<Account> a, bool created) {
        at->account = std::move(a);
        at->created = created;
        resume(Stage::kCreated);
      });
      return;
    case Stage::kCreated:
      if (!at->account) {
        LoginFailed(at->connId, at->name, jproto::UNKNOW_ERR, "database error", false);
      } else if (at->created) {
        LoginSucceeded(at->connId, *at->account, true);
      } else {
        verify();  // two first logins of one name at once: the second verifies
      }
      return;
    case Stage::kVerified:
      if (!at->verified) {
        LoginFailed(at->connId, at->account->name, jproto::AUTH_FAIL, "wrong password", true);
        return;
      }
      if (!at->rehash.empty()) {
        Log::InfoAt(kComp, at->connId, "account {}: password hash renewed at the current strength", at->account->id);
        store_.UpdateHash(at->account->id, std::move(at->rehash));
      }
      LoginSucceeded(at->connId, *at->account, false);
      return;
  }
}

void LobbyServer::LoginFailed(uint64_t connId, const std::string& name, int result, const char* why,
                              bool countFailure) {
  --pendingLogins_;
  const int64_t now = NowMs();
  if (countFailure) {
    auto& f = failures_[name];
    const int64_t window = int64_t{config_.auth.failureWindowSeconds} * 1000;
    while (!f.times.empty() && now - f.times.front() >= window) f.times.pop_front();
    f.times.push_back(now);
    if (f.times.size() >= static_cast<size_t>(config_.auth.maxFailures)) {
      f.lockedUntil = now + int64_t{config_.auth.lockoutSeconds} * 1000;
      f.times.clear();
      Log::WarnAt(kComp, connId, "{} locked for {} s after {} failed logins", Log::Quote(name),
                      config_.auth.lockoutSeconds, config_.auth.maxFailures);
    }
  }
  LobbyConnection* c = Conn(connId);
  Log::InfoAt(kComp, connId, "login failed for {}: {}", Log::Quote(name), why);
  if (!c) return;
  c->session.loginInFlight = false;
  jproto::LoginResultNotify n;
  n.set_result(static_cast<jproto::LOGIN_RESULT_TYPE>(result));
  c->Send(jproto::LOGIN_RESULT_NOTIFY, n, now);
}

void LobbyServer::LoginSucceeded(uint64_t connId, const Account& a, bool created) {
  --pendingLogins_;
  LobbyConnection* c = Conn(connId);
  if (!c) return;
  c->session.loginInFlight = false;
  if (stopping_) return;
  const int64_t now = NowMs();
  auto other = online_.find(a.id);
  if (other != online_.end() && other->second != connId) {
    if (LobbyConnection* old = Conn(other->second)) {
      old->Send(jproto::KICK_OUT_NOTIFY, jproto::KickOutNotify(), now);
      Logout(*old, "kicked out by a login elsewhere");
    }
  }
  c->session.loggedIn = true;
  c->session.accountId = a.id;
  c->session.name = a.name;
  c->session.roomSerial = 0;
  online_[a.id] = connId;
  Log::InfoAt(kComp, connId, "{} {} as account {}", created ? "created and logged in" : "logged in",
                  Log::Quote(a.name), a.id);
  jproto::LoginResultNotify ok;
  ok.set_result(jproto::AUTH_OK);
  c->Send(jproto::LOGIN_RESULT_NOTIFY, ok, now);
  jproto::UserDataNotify user;
  user.set_name(a.name);
  user.set_score(ClampScore(a.score));
  c->Send(jproto::USER_DATA_NOTIFY, user, now);
  store_.TouchLogin(a.id, clocks_.unixTime());
}

void LobbyServer::Logout(LobbyConnection& c, const char* reason) {
  if (!c.session.loggedIn) return;
  Log::InfoAt(kComp, c.Id(), "logout {}: {}", Log::Quote(c.session.name), reason);
  matchmaker_.Remove(c.Id());
  LeaveRoom(c);
  auto it = online_.find(c.session.accountId);
  if (it != online_.end() && it->second == c.Id()) online_.erase(it);
  LobbyConnection::Session fresh;
  fresh.loginInFlight = c.session.loginInFlight;
  c.session = fresh;
}

void LobbyServer::OnClosed(LobbyConnection& c) {
  Logout(c, "connection closed");
  acceptor_.Release(c.Remote());
  conns_.erase(c.Id());
  if (stopping_ && conns_.empty() && shutdownDone_) {
    shutdownTimer_.cancel();
    auto done = std::move(shutdownDone_);
    shutdownDone_ = nullptr;
    done();
  }
}

// ---- rooms ----

void LobbyServer::LeaveRoom(LobbyConnection& c) {
  if (c.session.roomSerial == 0) return;
  auto it = rooms_.find(c.session.roomSerial);
  c.session.roomSerial = 0;
  if (it == rooms_.end()) return;
  Room& room = *it->second;
  int slot = room.SlotOf(c.Id());
  if (slot < 0) return;
  room.Members()[static_cast<size_t>(slot)].connId = 0;
  // One fewer player to wait for.
  if (room.Opened()) CheckRoomEnd(room);
}

void LobbyServer::HandleJoin(LobbyConnection& c) {
  if (matchmaker_.Contains(c.Id())) return;
  LeaveRoom(c);
  matchmaker_.Enqueue({c.Id(), c.session.accountId, c.session.name, NowMs()});
  Log::InfoAt(kComp, c.Id(), "{} waits for a room ({} waiting)", Log::Quote(c.session.name),
                  matchmaker_.Size());
  FormRooms();
}

void LobbyServer::FormRooms() {
  if (stopping_ || !relay_) return;
  for (auto& group : matchmaker_.TakeDue(NowMs(), static_cast<int>(rooms_.size()))) OpenRoom(std::move(group));
}

void LobbyServer::OpenRoom(std::vector<Matchmaker::Waiter> group) {
  const uint64_t serial = nextRoomSerial_++;
  jproto::RoomInfoNotify info;
  info.set_stageid(matchmaker_.NextStage());
  info.set_randidx(static_cast<int32_t>(randombytes_uniform(1000)));
  info.set_ival1(config_.rooms.redLightMin);
  info.set_ival2(config_.rooms.redLightMax);
  info.set_matchtimemax(config_.rooms.matchSeconds);
  info.set_playercount(static_cast<int32_t>(group.size()));
  // Left unset when off: the description is then byte for byte what it always was.
  if (config_.rooms.digestInterval > 0) info.set_digestinterval(config_.rooms.digestInterval);
  jproto::JoinRequestOperate req;
  std::vector<Room::Member> members;
  for (const auto& w : group) {
    info.add_playernamelist(w.name);
    info.add_playeruidlist(std::to_string(w.accountId));
    req.add_playeruidlist(std::to_string(w.accountId));
    members.push_back({w.connId, w.accountId, w.name, false, false});
    if (LobbyConnection* c = Conn(w.connId)) c->session.roomSerial = serial;
  }
  rooms_[serial] = std::make_unique<Room>(serial, info, std::move(members), config_.rooms.endGraceFrames);
  std::weak_ptr<bool> alive = alive_;
  relay_->OpenRoom(req, info, [this, alive, serial](const jproto::JoinResponseOperate& resp) {
    // Runs on the lobby context already.
    auto a = alive.lock();
    if (a && *a) RoomOpened(serial, resp);
  });
}

void LobbyServer::RoomOpened(uint64_t serial, const jproto::JoinResponseOperate& resp) {
  auto it = rooms_.find(serial);
  if (it == rooms_.end()) return;
  Room& room = *it->second;
  const size_t n = room.Members().size();
  if (resp.datas_size() != static_cast<int>(n) || resp.datas(0).roomuid() == 0) {
    Log::ErrorAt(kComp, 0, "the relay could not open a room for {} players; they wait again", n);
    for (auto& m : room.Members()) {
      if (LobbyConnection* c = Conn(m.connId)) {
        c->session.roomSerial = 0;
        matchmaker_.Enqueue({m.connId, m.accountId, m.name, NowMs()});
      }
    }
    rooms_.erase(it);
    return;
  }
  const uint32_t uid = resp.datas(0).roomuid();
  room.MutableInfo().set_roomuid(uid);
  room.SetOpened();
  roomsByUid_[uid] = serial;
  std::string names;
  for (const auto& m : room.Members()) names += (names.empty() ? "" : ", ") + Log::Quote(m.name);
  Log::InfoAt(kComp, 0, "room {} formed: stage {}, {} players: {}", uid, room.Info().stageid(), n, names);
  const int64_t now = NowMs();
  for (const auto& d : resp.datas()) {
    if (d.playeridx() >= n) continue;
    const auto& m = room.Members()[d.playeridx()];
    LobbyConnection* c = Conn(m.connId);
    if (!c || c->session.roomSerial != serial) continue;
    // The description first: the join notice starts the match scene, which reads it.
    c->Send(jproto::ROOM_INFO_NOTIFY, room.Info(), now);
    jproto::JoinRoomNotify join;
    join.set_token(d.token());
    join.set_roomuid(uid);
    c->Send(jproto::JOIN_ROOM_NOTIFY, join, now);
  }
}

Room* LobbyServer::RoomByUid(uint32_t uid) {
  auto it = roomsByUid_.find(uid);
  if (it == roomsByUid_.end()) return nullptr;
  auto r = rooms_.find(it->second);
  return r == rooms_.end() ? nullptr : r->second.get();
}

void LobbyServer::OnSlotAdmitted(uint32_t roomUid, int32_t slot) {
  Room* room = RoomByUid(roomUid);
  if (!room || slot < 0 || slot >= static_cast<int>(room->Members().size())) return;
  auto& m = room->Members()[static_cast<size_t>(slot)];
  m.admitted = true;
  m.live = true;
}

// The end by the frame limit is checked on the next Tick, as for every deadline.
void LobbyServer::OnFramesSent(uint32_t roomUid, int32_t framesSent) {
  if (Room* room = RoomByUid(roomUid)) room->SetFramesSent(framesSent);
}

void LobbyServer::OnSlotLost(const jproto::BattleLostConnOperate& op) {
  Room* room = RoomByUid(op.lostplayerroomid());
  if (!room || op.lostplayeridx() < 0 || op.lostplayeridx() >= static_cast<int>(room->Members().size())) return;
  room->Members()[static_cast<size_t>(op.lostplayeridx())].live = false;
  CheckRoomEnd(*room);
}

void LobbyServer::OnRelayTimeOut(const jproto::RelayTimeOutOperate& op) {
  Room* room = RoomByUid(op.roomuid());
  if (!room) return;
  Log::InfoAt(kComp, 0, "room {} ended without results: the relay timed out", op.roomuid());
  RecordDigests(*room);
  const uint64_t serial = room->Serial();
  roomsByUid_.erase(op.roomuid());
  rooms_.erase(serial);
  FormRooms();
}

void LobbyServer::HandleReport(LobbyConnection& c, const jproto::BattleEventReportRequest& req) {
  auto it = rooms_.find(c.session.roomSerial);
  if (it == rooms_.end() || !it->second->Opened()) {
    Log::DebugAt(kComp, c.Id(), "battle report outside a live room ignored");
    return;
  }
  Room& room = *it->second;
  int slot = room.SlotOf(c.Id());
  if (slot < 0) return;
  if (room.Referee().Report(slot, req, room.FramesSent(), c.Id(), room.Uid())) CheckRoomEnd(room);
}

void LobbyServer::HandleDigest(LobbyConnection& c, const jproto::WorldDigestReportRequest& req) {
  if (!c.session.loggedIn) {
    RefuseDigest(c, "before login");
    return;
  }
  auto it = rooms_.find(c.session.roomSerial);
  if (it == rooms_.end()) {
    // A client goes on stepping (and reporting) after its battle ended, until it leaves
    // the match: nothing wrong with that.
    if (c.session.roomSerial != 0) Log::DebugAt(kComp, c.Id(), "world digest after the battle ended ignored");
    else RefuseDigest(c, fmt::format("for room {}, but the sender is in no room", req.roomuid()));
    return;
  }
  Room& room = *it->second;
  const int slot = room.SlotOf(c.Id());
  if (!room.Opened() || slot < 0 || req.roomuid() != room.Uid()) {
    RefuseDigest(c, fmt::format("for room {}, but the sender is in room {}", req.roomuid(), room.Uid()));
    return;
  }
  if (req.sections_size() != 0 && req.sections_size() != DigestComparer::kSections) {
    RefuseDigest(c, fmt::format("{} section digests instead of {}", req.sections_size(), DigestComparer::kSections));
    return;
  }
  DigestComparer::Report r;
  r.frame = req.frameidx();
  r.slot = slot;
  r.digest = req.digest();
  r.hasSections = req.sections_size() == DigestComparer::kSections;
  for (int i = 0; r.hasSections && i < DigestComparer::kSections; ++i)
    r.sections[static_cast<size_t>(i)] = req.sections(i);
  if (auto why = room.Digests().Add(r, room.FramesSent())) {
    RefuseDigest(c, fmt::format("room {} slot {}: {}", room.Uid(), slot, *why));
    return;
  }
  CheckRoomEnd(room);
}

void LobbyServer::RefuseDigest(LobbyConnection& c, const std::string& why) {
  const int64_t now = NowMs();
  if (now - c.digestRefusalLoggedMs < 60'000) {
    ++c.digestRefusalsUnlogged;
    return;
  }
  if (c.digestRefusalsUnlogged > 0)
    Log::InfoAt(kComp, c.Id(), "world digest refused: {} ({} more refused in the last minute)", why,
                c.digestRefusalsUnlogged);
  else
    Log::InfoAt(kComp, c.Id(), "world digest refused: {}", why);
  c.digestRefusalLoggedMs = now;
  c.digestRefusalsUnlogged = 0;
}

void LobbyServer::CompareDigests(Room& room) {
  const int64_t now = NowMs();
  for (const DigestComparer::Mark& m : room.CompareDigests()) {
    const auto& member = room.Members()[static_cast<size_t>(m.slot)];
    if (m.majority != 0)
      Log::WarnAt(kComp, member.connId, "room {}: slot {} out of sync at frame {}: digest {:016x}, majority {:016x}",
                  room.Uid(), m.slot, m.frame, m.digest, m.majority);
    else
      Log::WarnAt(kComp, member.connId, "room {}: slot {} out of sync at frame {}: digest {:016x}, no majority",
                  room.Uid(), m.slot, m.frame, m.digest);
    LobbyConnection* c = Conn(member.connId);
    if (!c || c->session.roomSerial != room.Serial()) continue;
    jproto::OutOfSyncNotify n;
    n.set_roomuid(room.Uid());
    n.set_frameidx(m.frame);
    n.set_playeridx(m.slot);
    n.set_digest(m.digest);
    n.set_majoritydigest(m.majority);
    c->Send(jproto::OUT_OF_SYNC_NOTIFY, n, now);
  }
}

void LobbyServer::RecordDigests(const Room& room) {
  if (relay_ && room.Digests().Interval() > 0) relay_->RecordDigests(room.Uid(), room.Digests().RecordText(room.Uid()));
}

void LobbyServer::CheckRoomEnd(Room& room) {
  if (room.Ended() || !room.Opened()) return;
  CompareDigests(room);
  auto why = room.CheckEnd();
  if (why != BattleReferee::End::None) EndRoom(room, why);
}

void LobbyServer::EndRoom(Room& room, BattleReferee::End why) {
  room.SetEnded();
  const uint32_t uid = room.Uid();
  const uint64_t serial = room.Serial();
  std::vector<int32_t> scores = room.Referee().Scores();
  // With nobody in sync left, no placement can be believed.
  if (why == BattleReferee::End::OutOfSync) std::fill(scores.begin(), scores.end(), 0);
  jproto::BattleEndNotify end;
  std::vector<std::pair<int64_t, int64_t>> deltas;
  std::string scoreText;
  nlohmann::json names = nlohmann::json::array(), ids = nlohmann::json::array(), outOfSync = nlohmann::json::array();
  for (size_t s = 0; s < room.Members().size(); ++s) {
    const auto& m = room.Members()[s];
    auto* sd = end.add_resultlist();
    sd->set_herouid(std::to_string(m.accountId));
    sd->set_score(scores[s]);
    // Every member's total is read back, so each hears it, a zero score included.
    deltas.emplace_back(m.accountId, scores[s]);
    scoreText += fmt::format("{}{}={}", s ? ", " : "", Log::Quote(m.name), scores[s]);
    names.push_back(m.name);
    ids.push_back(std::to_string(m.accountId));
    if (room.Digests().OutOfSync(static_cast<int>(s))) outOfSync.push_back(s);
  }
  Log::InfoAt(kComp, 0, "room {} battle end ({}, {} frames): {}", uid, BattleReferee::EndName(why),
                  room.FramesSent(), scoreText);
  const int64_t now = NowMs();
  std::vector<uint64_t> recipients;
  for (const auto& m : room.Members()) {
    LobbyConnection* c = Conn(m.connId);
    if (!c || !c->session.loggedIn || c->session.roomSerial != serial) continue;
    c->Send(jproto::BATTLE_END_NOTIFY, end, now);
    recipients.push_back(m.connId);
  }
  nlohmann::json result = {{"roomUid", uid},
                           {"playerNameList", names},
                           {"playerUidList", ids},
                           {"events", room.Referee().Events()},
                           {"scores", scores},
                           {"endReason", BattleReferee::EndName(why)},
                           {"outOfSync", outOfSync},
                           {"framesSent", room.FramesSent()}};
  RecordDigests(room);
  if (relay_) {
    relay_->RecordResult(uid, result.dump());
    jproto::RoomDestroyOperate op;
    op.set_roomuid(uid);
    relay_->DestroyRoom(op);
  }
  roomsByUid_.erase(uid);
  rooms_.erase(serial);
  // The accounts' totals, then each player still here hears the new total.
  store_.AddScores(std::move(deltas), [this, recipients](std::vector<std::pair<int64_t, int64_t>> totals) {
    PostBack([this, recipients, totals = std::move(totals)] {
      for (uint64_t id : recipients) {
        LobbyConnection* c = Conn(id);
        if (!c || !c->session.loggedIn) continue;
        auto t = std::find_if(totals.begin(), totals.end(), [&](const auto& p) { return p.first == c->session.accountId; });
        if (t == totals.end()) continue;  // the database failed: logged by the store
        jproto::UserDataNotify user;
        user.set_name(c->session.name);
        user.set_score(ClampScore(t->second));
        c->Send(jproto::USER_DATA_NOTIFY, user, NowMs());
      }
    });
  });
  FormRooms();
}

// ---- chat ----

void LobbyServer::HandleChat(LobbyConnection& c, const jproto::ChatRequest& req) {
  auto audience = chat_.Route(c.Id(), c.session.accountId, c.session.roomSerial, req);
  if (audience == ChatRouter::Audience::Drop) return;
  jproto::ChatNotify n;
  n.set_chattype(req.chattype());
  n.set_sender(c.session.name);
  n.set_msg(req.msg());
  const int64_t now = NowMs();
  if (audience == ChatRouter::Audience::Sender) {
    c.Send(jproto::CHAT_NOTIFY, n, now);
    return;
  }
  std::vector<std::shared_ptr<LobbyConnection>> to;
  for (auto& [id, other] : conns_) {
    if (other->Closed() || !other->session.loggedIn) continue;
    if (audience == ChatRouter::Audience::Room && other->session.roomSerial != c.session.roomSerial) continue;
    to.push_back(other);
  }
  for (auto& o : to) o->Send(jproto::CHAT_NOTIFY, n, now);
}

// ---- shutdown ----

void LobbyServer::Shutdown(std::function<void()> done) {
  asio::post(ctx_, [this, done = std::move(done)]() mutable {
    if (stopping_) return;
    stopping_ = true;
    acceptor_.Close();
    tickTimer_.cancel();
    Log::InfoAt(kComp, 0, "shutdown: {} connections, {} logged in", conns_.size(), online_.size());
    // A match cut short keeps what its clients reported, beside the frames the relay keeps.
    for (auto& [serial, room] : rooms_)
      if (room->Opened() && !room->Ended()) RecordDigests(*room);
    shutdownDone_ = std::move(done);
    if (conns_.empty()) {
      auto d = std::move(shutdownDone_);
      shutdownDone_ = nullptr;
      d();
      return;
    }
    const int64_t now = NowMs();
    std::vector<std::shared_ptr<LobbyConnection>> all;
    for (auto& [id, c] : conns_) all.push_back(c);
    for (auto& c : all) {
      if (c->session.loggedIn) c->Send(jproto::KICK_OUT_NOTIFY, jproto::KickOutNotify(), now);
    }
    for (auto& c : all) c->CloseWhenFlushed("server shutting down");
    if (!shutdownDone_) return;  // every connection closed at once
    shutdownTimer_.expires_after(std::chrono::milliseconds(config_.lobby.shutdownFlushMs));
    shutdownTimer_.async_wait([this](const asio::error_code& ec) {
      if (ec) return;
      std::vector<std::shared_ptr<LobbyConnection>> rest;
      for (auto& [id, c] : conns_) rest.push_back(c);
      for (auto& c : rest) c->Close("server shutting down, flush time over");
    });
  });
}
