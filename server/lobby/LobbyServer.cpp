/*
 * Runs the lobby from accepted socket to final score: it admits connections, logs accounts in,
 * groups waiting players into rooms, follows each battle through the relay's reports and stores
 * the scores. Packets enter at OnPacket, while time limits are enforced by a repeating Tick. Work
 * for the store and the hasher leaves with a callback that comes back through PostBack, so the
 * maps of connections, rooms and failures are used on the lobby context without locks. Later steps
 * find connections by id and rooms by serial again, because either may be gone by then. Ending or
 * releasing a room erases it, so a Room reference must not be used after a call that can reach
 * CheckRoomEnd.
 */
#include "server/lobby/LobbyServer.h"

#include <algorithm>
#include <set>

#include <asio/post.hpp>
#include <google/protobuf/stubs/logging.h>
#include <sodium.h>

#include "base/Log.h"
#include "net/wire/proto/BattleDataType.pb.h"
#include "net/wire/proto/HeartDataType.pb.h"
#include "net/wire/proto/LoginDataType.pb.h"
#include "net/wire/proto/PktType.pb.h"
#include "net/wire/proto/UserDataType.pb.h"
#include "server/common/AccountName.h"
#include "server/lobby/LobbyConnection.h"
#include "server/lobby/LobbyRequest.h"
#include "server/lobby/LoginAttempt.h"
#include "server/lobby/PasswordHasher.h"
#include "server/store/IAccountStore.h"

namespace {

constexpr const char* kComp = "lobby";
constexpr int kTickMs = 200;

// Totals are 64-bit in the store but 32-bit in the client's message: 3,000,000,000 is sent as
// 2,147,483,647 instead of wrapping to a negative score.
int32_t ClampScore(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The message parser reports what it refuses (invalid UTF-8) on its own; the connection logs
// the refusal already, so the library's line goes to the debug level, in our format.
void RouteLibraryLog() {
  // The log handler belongs to the whole process, so the static initializer installs it once
  // however many servers are built.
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
    : ctx_(ctx),
      config_(config),
      store_(store),
      hasher_(hasher),
      clocks_(std::move(clocks)),
      acceptor_(ctx, kComp, config.lobby.maxConnections, config.lobby.maxPerAddress, clocks_.nowMs),
      tickTimer_(ctx),
      shutdownTimer_(ctx),
      matchmaker_(config.rooms),
      chat_(config.chat, clocks_.nowMs) {
  RouteLibraryLog();
}

// Callbacks that outlive the server test this flag through a weak pointer before they use it.
LobbyServer::~LobbyServer() { *alive_ = false; }

// Queues fn on the lobby context. The flag is tested when fn's turn comes, not when it is posted,
// so work already queued is dropped if the server is destroyed in between.
void LobbyServer::PostBack(std::function<void()> fn) {
  std::weak_ptr<bool> alive = alive_;
  asio::post(ctx_, [alive, fn = std::move(fn)] {
    auto a = alive.lock();
    if (a && *a) fn();
  });
}

// The port's room goes first to players: a connection that has not logged in counts
// against a lower cap per address, and the oldest of them makes way when the port is full.
bool LobbyServer::AdmitAddress(const asio::ip::address& remote) {
  // Counted afresh from the open connections, so there is no per-address counter to keep in step
  // with logins, logouts and closes.
  int unauth = 0;
  for (const auto& [id, c] : conns_)
    if (!c->Closed() && !c->session.loggedIn && c->Remote() == remote) ++unauth;
  if (unauth < config_.lobby.maxUnauthPerAddress) return true;
  acceptor_.Limits().LogRefusal(remote,
                                fmt::format("{} connections without a login (lobby.max_unauth_per_address)", unauth));
  return false;
}

bool LobbyServer::EvictOldestUnauthenticated() {
  // Connections are numbered in order of opening: the first one found is the oldest. One
  // with a login in flight is spared while an idle one exists.
  LobbyConnection* idle = nullptr;
  // The fallback: the oldest connection without a login even if its login is in flight. It is used
  // when no idle one is found.
  LobbyConnection* any = nullptr;
  for (const auto& [id, c] : conns_) {
    if (c->Closed() || c->session.loggedIn) continue;
    if (!any) any = c.get();
    if (!c->session.loginInFlight) {
      idle = c.get();
      break;
    }
  }
  LobbyConnection* victim = idle ? idle : any;
  if (!victim) return false;
  // Closed after the loop has ended, because closing leads to OnClosed, which erases the entry
  // from the map walked above.
  victim->Close("port full: the oldest connection without a login makes way", Log::Level::Debug);
  return true;
}

uint16_t LobbyServer::Listen() {
  acceptor_.SetAdmission([this](const asio::ip::address& remote) { return AdmitAddress(remote); });
  acceptor_.SetEviction([this] { return EvictOldestUnauthenticated(); });
  const uint16_t port = acceptor_.Listen(
      config_.bind, config_.lobby.port, [this](asio::ip::tcp::socket socket, const asio::ip::address& remote) {
        // Ids only rise, which is what lets the eviction take the first match in conns_ as the
        // oldest.
        uint64_t id = nextConnId_++;
        auto c = std::make_shared<LobbyConnection>(id, std::move(socket), remote, *this, config_.lobby.maxPacket,
                                                   config_.lobby.maxUnsentBytes, NowMs());
        c->SetChatPace(config_.chat.sendLinesPerSecond, config_.chat.sendBytesPerSecond, config_.chat.queueLines);
        // Entered in the map before Start, so that Conn finds the connection by the time its first
        // packet is handled.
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
    // A cancelled wait ends the chain; the stopping_ test covers a handler that was already queued
    // when Shutdown cancelled the timer. The next wait is armed after Tick returns, so two ticks
    // cannot overlap.
    if (ec || stopping_) return;
    Tick();
    ScheduleTick();
  });
}

// A closed connection counts as gone even while it is still in the map. Code that resumes after
// asynchronous work keeps the id and asks here again instead of holding the pointer.
LobbyConnection* LobbyServer::Conn(uint64_t id) {
  auto it = conns_.find(id);
  return it == conns_.end() || it->second->Closed() ? nullptr : it->second.get();
}

void LobbyServer::Tick() {
  const int64_t now = NowMs();
  const int64_t idleMs = int64_t{config_.lobby.idleSeconds} * 1000;
  const int64_t heartMs = int64_t{config_.lobby.heartbeatSeconds} * 1000;
  std::vector<std::shared_ptr<LobbyConnection>> all;
  // The copies let Close erase entries from conns_ during the loop and keep each connection object
  // alive until its turn is over.
  for (auto& [id, c] : conns_) all.push_back(c);
  for (auto& c : all) {
    if (c->Closed()) continue;
    if (now - c->LastRecvMs() >= idleMs) {
      c->Close("silent for " + std::to_string(config_.lobby.idleSeconds) + " s");
      continue;
    }
    // The login deadline pauses while an attempt is in flight, so a client is not closed for time
    // spent waiting on the server's own store and hasher.
    if (!c->session.loggedIn && !c->session.loginInFlight &&
        now - c->session.unauthSinceMs >= config_.lobby.loginDeadlineMs) {
      c->Close("no login within " + std::to_string(config_.lobby.loginDeadlineMs) + " ms", Log::Level::Debug);
      continue;
    }
    c->PumpChat(now);
    // Measured from the last send, so a connection that was written to recently needs no extra
    // heartbeat.
    if (c->session.loggedIn && now - c->LastSendMs() >= heartMs) {
      jproto::HeartNotify h;
      h.set_time(clocks_.unixTime());
      c->Send(jproto::HERAT_NOTIFY, h, now);
    }
  }
  // A group can become due through waiting time alone, with no join or freed room to trigger it,
  // so each tick asks again.
  FormRooms();
  // Collected first because CheckRoomEnd can erase a room from rooms_, and the FormRooms call that
  // follows can insert new ones; both would disturb a loop over the map.
  std::vector<Room*> live;
  for (auto& [serial, room] : rooms_)
    if (room->Opened()) live.push_back(room.get());
  for (Room* r : live) CheckRoomEnd(*r);
  const int64_t window = int64_t{config_.auth.failureWindowSeconds} * 1000;
  // Serves both failure maps, whatever their key. Timestamps are in order of arrival, so dropping
  // from the front until one is inside the window is enough.
  auto purge = [&](auto& records) {
    for (auto it = records.begin(); it != records.end();) {
      auto& f = it->second;
      while (!f.times.empty() && now - f.times.front() >= window) f.times.pop_front();
      // Both tests are needed: CountFailure empties the list when it locks a record, so without
      // the lockedUntil test the next tick would erase the record and lift the lock early.
      if (f.times.empty() && now >= f.lockedUntil) it = records.erase(it);
      else ++it;
    }
  };
  purge(failures_);
  purge(addressFailures_);
  const int64_t creationWindow = int64_t{config_.auth.creationWindowSeconds} * 1000;
  for (auto it = creationsByAddress_.begin(); it != creationsByAddress_.end();) {
    // The last entry is the newest; once it has left the window, all the earlier ones have too and
    // the address can be forgotten.
    if (it->second.empty() || now - it->second.back() >= creationWindow) it = creationsByAddress_.erase(it);
    else ++it;
  }
  // Uses the same 60 seconds as the log limit in TakeCreation: an older entry would no longer hold
  // back a line, so it can go.
  for (auto it = creationRefusalLogged_.begin(); it != creationRefusalLogged_.end();) {
    if (now - it->second >= 60000) it = creationRefusalLogged_.erase(it);
    else ++it;
  }
  chat_.Purge();
}

// Rooms still waiting for the relay's answer are counted too, since they enter rooms_ before they
// open.
LobbyServer::Stats LobbyServer::GetStats() const {
  Stats s;
  s.connections = static_cast<int>(conns_.size());
  s.loggedIn = static_cast<int>(online_.size());
  s.queued = static_cast<int>(matchmaker_.Size());
  s.rooms = static_cast<int>(rooms_.size());
  return s;
}

// Checks that the maps, sessions and counters agree and returns the first broken rule, or an empty
// string when all hold. Pass settled when no login should be waiting; otherwise attempts in flight
// are accepted as normal.
std::string LobbyServer::Audit(bool settled) const {
  std::set<int64_t> accounts;
  std::set<std::string> names;
  size_t loggedIn = 0;
  for (const auto& [id, c] : conns_) {
    if (c->Closed()) continue;
    if (settled && c->session.loginInFlight) return fmt::format("connection {} waits for a login answer", id);
    if (!c->session.loggedIn) continue;
    ++loggedIn;
    if (!accounts.insert(c->session.accountId).second)
      return fmt::format("two sessions of account {}", c->session.accountId);
    if (!names.insert(c->session.name).second) return "two sessions of one name";
    auto o = online_.find(c->session.accountId);
    if (o == online_.end() || o->second != id) return fmt::format("session {} is not the online one", id);
  }
  // Every session was found in the online map above and no account came twice, so equal sizes also
  // prove that the map holds no leftover entry: 3 sessions against 4 entries means one is stale.
  if (loggedIn != online_.size()) return "the online map and the sessions differ";
  for (const auto& [serial, room] : rooms_) {
    const auto n = room->Members().size();
    // A player who leaves keeps a place in Members with the connection id cleared, so the size
    // still has to equal the player count set when the room was formed.
    if (n > static_cast<size_t>(config_.rooms.maxPlayers) || static_cast<int>(n) != room->Info().playercount())
      return fmt::format("room {} has {} members", serial, n);
  }
  if (pendingLogins_ < 0 || newNamesPending_ < 0) return "a negative count of waiting logins";
  if (settled && pendingLogins_ != 0) return fmt::format("{} logins never answered", pendingLogins_);
  return {};
}

// Routes one packet. A heartbeat, a login and a digest are handled before the login check; join,
// chat and battle report need a session. A request that does not decode closes the connection,
// while an unknown type is ignored.
void LobbyServer::OnPacket(const std::shared_ptr<LobbyConnection>& c, int32_t type, const std::string& data) {
  LobbyRequest req;
  if (!LobbyRequest::Decode(type, data, req)) {
    c->Close(std::string(LobbyRequest::Name(req.kind)) + " does not decode");
    return;
  }
  using Kind = LobbyRequest::Kind;
  if (req.kind == Kind::Unknown) {
    // insert reports true for a new type alone, so a repeated type is logged once. After 16
    // different types the set stops growing and further ones are ignored without a line.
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
  // Placed ahead of the login check because HandleDigest makes that check itself and reports
  // through RefuseDigest, which limits the log to one line a minute.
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

// Failed logins are logged by a short hash of the name: a password typed into the name field
// must not land in the log.
std::string LobbyServer::NameTag(const std::string& name) {
  unsigned char h[crypto_generichash_BYTES_MIN];
  crypto_generichash(h, sizeof h, reinterpret_cast<const unsigned char*>(name.data()), name.size(), nullptr, 0);
  // Four bytes become eight hex digits. The same name gives the same tag, so repeated failures can
  // still be matched in the log without showing the name.
  return fmt::format("name#{:02x}{:02x}{:02x}{:02x}", h[0], h[1], h[2], h[3]);
}

// A null record means no failures are on file. The lock ends at lockedUntil itself: at that very
// millisecond a login is let through again.
bool LobbyServer::Locked(const FailureRecord* f, int64_t now) { return f && now < f->lockedUntil; }

// One more failure in the window; true when it reached `limit` and the record is now locked.
bool LobbyServer::CountFailure(FailureRecord& f, int64_t now, int limit) {
  const int64_t window = int64_t{config_.auth.failureWindowSeconds} * 1000;
  while (!f.times.empty() && now - f.times.front() >= window) f.times.pop_front();
  // The new failure counts toward the limit: with a limit of 5 and four failures still in the
  // window, this one makes five and locks.
  f.times.push_back(now);
  if (f.times.size() < static_cast<size_t>(limit)) return false;
  f.lockedUntil = now + int64_t{config_.auth.lockoutSeconds} * 1000;
  // Counting starts from zero after a lock. If the old times stayed and were still in the window,
  // the first failure after the lock would lock the record again at once.
  f.times.clear();
  return true;
}

// Takes one account creation from two sliding windows: the address's own, and a 60-second one for
// the whole server. A refused request is not recorded, so it does not lengthen the wait. An
// accepted one stays counted even if the hash or the store fails later.
bool LobbyServer::TakeCreation(const asio::ip::address& remote, uint64_t connId) {
  const int64_t now = NowMs();
  const int64_t window = int64_t{config_.auth.creationWindowSeconds} * 1000;
  auto& mine = creationsByAddress_[remote];
  while (!mine.empty() && now - mine.front() >= window) mine.pop_front();
  while (!creations_.empty() && now - creations_.front() >= 60000) creations_.pop_front();
  const char* why = nullptr;
  if (mine.size() >= static_cast<size_t>(config_.auth.creationsPerAddress)) why = "from this address";
  else if (creations_.size() >= static_cast<size_t>(config_.auth.creationsPerMinute)) why = "per minute on this server";
  if (!why) {
    mine.push_back(now);
    creations_.push_back(now);
    return true;
  }
  // The lookup above created an entry for the address; an empty one is removed so that refusals
  // leave nothing behind. The reference mine is invalid from here on.
  if (mine.empty()) creationsByAddress_.erase(remote);
  // One line per address per minute.
  auto& last = creationRefusalLogged_[remote];
  // A new map entry starts at 0, which marks the address as not yet logged, whatever the clock
  // reads.
  if (last == 0 || now - last >= 60000) {
    last = now;
    Log::WarnAt(kComp, connId, "account creation refused for {}: too many new accounts {}", remote.to_string(), why);
  }
  return false;
}

// Makes the cheap checks before any store or hash work, then counts the attempt and hands it to
// StepLogin. The answer to an accepted attempt is sent later, by LoginFailed or LoginSucceeded.
void LobbyServer::HandleLogin(const std::shared_ptr<LobbyConnection>& c, std::string name, std::string pwd,
                              bool create) {
  const uint64_t id = c->Id();
  // For refusals before the attempt is counted, so no counter has to be given back; later failures
  // go through LoginFailed. sodium_memzero is used because an ordinary memset of a dying buffer
  // may be optimised away.
  auto refuse = [&](jproto::LOGIN_RESULT_TYPE r) {
    sodium_memzero(pwd.data(), pwd.size());
    jproto::LoginResultNotify n;
    n.set_result(r);
    c->Send(jproto::LOGIN_RESULT_NOTIFY, n, NowMs());
  };
  // No result is sent for the extra request: the attempt in flight will bring one. This keeps a
  // connection to one attempt at a time, which the single loginInFlight flag depends on.
  if (c->session.loginInFlight) {
    Log::InfoAt(kComp, id, "login while one is in flight ignored");
    return;
  }
  if (!LobbyRequest::ValidName(name) || pwd.size() > LobbyRequest::kMaxPasswordBytes) {
    Log::InfoAt(kComp, id, "login refused: the name or the password is out of bounds");
    return refuse(jproto::AUTH_FAIL);
  }
  std::string why;
  // Normalize writes back into the same string, so the failure records, the store lookup and the
  // new account all use the name in that form.
  if (!AccountName::Normalize(name, name, why)) {
    Log::InfoAt(kComp, id, "login refused: the name has {}", why);
    return refuse(jproto::AUTH_FAIL);
  }
  const int64_t now = NowMs();
  auto pair = failures_.find({name, c->Remote()});
  auto addr = addressFailures_.find(c->Remote());
  // A lock refuses even the right password, with the same AUTH_FAIL that a wrong one gets. The
  // refusal is not counted as a new failure, so trying during a lock does not extend it.
  if (Locked(pair == failures_.end() ? nullptr : &pair->second, now) ||
      Locked(addr == addressFailures_.end() ? nullptr : &addr->second, now)) {
    Log::InfoAt(kComp, id, "login refused: {} from {} is locked after repeated failures", NameTag(name),
                c->Remote().to_string());
    return refuse(jproto::AUTH_FAIL);
  }
  // Answered with UNKNOW_ERR, not AUTH_FAIL, since the password has not been looked at. The limit
  // covers the whole server; the next one covers a single address, so one address cannot fill all
  // the places.
  if (pendingLogins_ >= config_.auth.maxPending) {
    Log::WarnAt(kComp, id, "login refused: {} logins wait for a hash", pendingLogins_);
    return refuse(jproto::UNKNOW_ERR);
  }
  int& mine = pendingByAddress_[c->Remote()];
  if (mine >= config_.auth.maxPendingPerAddress) {
    Log::InfoAt(kComp, id, "login refused: {} logins from {} wait for a hash", mine, c->Remote().to_string());
    return refuse(jproto::UNKNOW_ERR);
  }
  // Done after the last refusal, so a request turned away above leaves the current session as it
  // was. Once accepted, the old session is gone even if the new password proves wrong.
  if (c->session.loggedIn) Logout(*c, "logging in again");
  // The flag and both counters go up together. From here each way out must pass through EndAttempt
  // exactly once, or a place stays taken.
  c->session.loginInFlight = true;
  ++pendingLogins_;
  ++mine;
  // The attempt carries the connection's id rather than the connection, so a client that leaves is
  // not kept alive by a slow hash.
  StepLogin(std::make_shared<LoginAttempt>(id, c->Remote(), std::move(name), std::move(pwd), create));
}

// Each stage either ends the attempt or starts one piece of work on the store or the hasher,
// whose answer is written into the attempt and brings it back here on the lobby context.
void LobbyServer::StepLogin(const std::shared_ptr<LoginAttempt>& at) {
  using Stage = LoginAttempt::Stage;
  // Sets the next stage and queues StepLogin on the lobby context. The captured pointer keeps the
  // attempt alive while the work is out; callers must write their results into it before calling
  // this.
  auto resume = [this, at](Stage next) {
    at->stage = next;
    PostBack([this, at] { StepLogin(at); });
  };
  auto verify = [this, at, resume] {
    // Moves the password out of the attempt, so this may run once per attempt. The two calls, from
    // kFound and kCreated, lie on separate paths: one for a name that exists, one for a new name.
    hasher_.Verify(at->account->pwhash, std::move(at->pwd),
                   [at, resume](PasswordHasher::Check check, std::string rehash) {
                     at->verified = check == PasswordHasher::Check::Right;
                     at->verifyFailed = check == PasswordHasher::Check::Failed;
                     at->rehash = std::move(rehash);
                     resume(Stage::kVerified);
                   });
  };
  // A known name goes kFind, kFound, kVerified. A new one goes kFind, kFound, kHashed, kCreated,
  // and on to kVerified if another login created it first.
  switch (at->stage) {
    case Stage::kFind:
      store_.Find(at->name, [at, resume](std::optional<Account> a, bool failed) {
        at->account = std::move(a);
        at->lookupFailed = failed;
        resume(Stage::kFound);
      });
      return;
    case Stage::kFound:
      // An error is never "no such name": that would hand the name to whoever asks.
      if (at->lookupFailed) {
        LoginFailed(*at, jproto::UNKNOW_ERR, "database error", false);
        return;
      }
      if (at->account) {
        // The create flag matters only here: a create request for an existing name fails, but a
        // plain login with an unknown name goes on below and creates the account.
        if (at->create) {
          LoginFailed(*at, jproto::AUTH_FAIL, "name taken", false);
        } else {
          verify();
        }
        return;
      }
      // A new name costs a hash: it is limited per address and per server, and new names
      // wait in a queue of their own so that they never crowd out names that exist.
      if (newNamesPending_ >= config_.auth.maxPendingNew) {
        LoginFailed(*at, jproto::UNKNOW_ERR, "too many new names wait for a hash", false);
        return;
      }
      if (!TakeCreation(at->remote, at->connId)) {
        LoginFailed(*at, jproto::UNKNOW_ERR, "account creation limit", false);
        return;
      }
      // Set together with the counter, so that EndAttempt gives the place back at whichever later
      // stage the attempt ends.
      at->newName = true;
      ++newNamesPending_;
      // The hash is made from a copy, the password kept to verify should another login
      // create the same name first.
      hasher_.Hash(std::string(at->pwd), [at, resume](std::string hash) {
        at->hash = std::move(hash);
        resume(Stage::kHashed);
      });
      return;
    case Stage::kHashed:
      // An empty string is how a failed hash arrives; it must not reach the store as an account's
      // hash.
      if (at->hash.empty()) {
        LoginFailed(*at, jproto::UNKNOW_ERR, "hashing failed", false);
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
        LoginFailed(*at, jproto::UNKNOW_ERR, "database error", false);
      } else if (at->created) {
        LoginSucceeded(*at, true);
      } else if (at->account->name != at->name) {
        // The store answered with an account spelled differently from the name asked for.
        // Verifying against it would log the player in under a name they did not type.
        LoginFailed(*at, jproto::AUTH_FAIL, "looks like an existing name", false);
      } else {
        verify();  // two first logins of one name at once: the second verifies
      }
      return;
    case Stage::kVerified:
      // Tested before verified, which is false in this case as well: in the other order a hash
      // that could not be checked would count as a wrong password and lead toward a lock.
      if (at->verifyFailed) {
        Log::ErrorAt(kComp, at->connId, "account {}: the stored password hash cannot be checked", at->account->id);
        LoginFailed(*at, jproto::UNKNOW_ERR, "hash check failed", false);
        return;
      }
      if (!at->verified) {
        // The one failure that counts toward the locks; the others say nothing about whether the
        // password was right.
        LoginFailed(*at, jproto::AUTH_FAIL, "wrong password", true);
        return;
      }
      if (!at->rehash.empty()) {
        Log::InfoAt(kComp, at->connId, "account {}: password hash renewed at the current strength", at->account->id);
        // Renewal happens at login because the clear password is needed to make a new hash. The
        // login goes on without waiting for the store.
        store_.UpdateHash(at->account->id, std::move(at->rehash));
      }
      LoginSucceeded(*at, false);
      return;
  }
}

// Gives back what HandleLogin and the new-name step took. An address is erased when its count
// reaches zero, so the map holds just the addresses with logins waiting.
void LobbyServer::EndAttempt(const LoginAttempt& at) {
  --pendingLogins_;
  if (at.newName) --newNamesPending_;
  auto it = pendingByAddress_.find(at.remote);
  if (it != pendingByAddress_.end() && --it->second <= 0) pendingByAddress_.erase(it);
}

// Failures count per name and address (a lock refuses only that pair, so nobody can lock an
// owner out from elsewhere) and per address over every name (guessing across names).
void LobbyServer::LoginFailed(const LoginAttempt& at, int result, const char* why, bool countFailure) {
  // Before the connection lookup, so the places are freed even when the client has gone. The
  // failure is counted ahead of that lookup too: hanging up before the answer does not avoid it.
  EndAttempt(at);
  const int64_t now = NowMs();
  if (countFailure) {
    // One wrong password goes into both records, and either can lock on its own. The address
    // record catches many names tried once each, which the pair records would not add up.
    if (CountFailure(failures_[{at.name, at.remote}], now, config_.auth.maxFailures))
      Log::WarnAt(kComp, at.connId, "{} from {} locked for {} s after {} failed logins", NameTag(at.name),
                  at.remote.to_string(), config_.auth.lockoutSeconds, config_.auth.maxFailures);
    if (CountFailure(addressFailures_[at.remote], now, config_.auth.maxFailuresPerAddress))
      Log::WarnAt(kComp, at.connId, "{} locked for {} s after {} failed logins", at.remote.to_string(),
                  config_.auth.lockoutSeconds, config_.auth.maxFailuresPerAddress);
  }
  LobbyConnection* c = Conn(at.connId);
  Log::InfoAt(kComp, at.connId, "login failed for {}: {}", NameTag(at.name), why);
  if (!c) return;
  c->session.loginInFlight = false;
  jproto::LoginResultNotify n;
  n.set_result(static_cast<jproto::LOGIN_RESULT_TYPE>(result));
  c->Send(jproto::LOGIN_RESULT_NOTIFY, n, now);
}

// Binds the account to the connection, ending any session it has elsewhere. If the client left
// during the hash, the account may have been created but no session starts.
void LobbyServer::LoginSucceeded(const LoginAttempt& at, bool created) {
  EndAttempt(at);
  const Account& a = *at.account;
  const uint64_t connId = at.connId;
  LobbyConnection* c = Conn(connId);
  if (!c) return;
  c->session.loginInFlight = false;
  // Shutdown has already told the logged-in clients to go, so no new session may appear after it.
  if (stopping_) return;
  const int64_t now = NowMs();
  auto other = online_.find(a.id);
  if (other != online_.end() && other->second != connId) {
    if (LobbyConnection* old = Conn(other->second)) {
      // Sent before Logout ends the old session. The old connection itself stays open, and its
      // login deadline starts again.
      old->Send(jproto::KICK_OUT_NOTIFY, jproto::KickOutNotify(), now);
      Logout(*old, "kicked out by a login elsewhere");
    }
  }
  c->session.loggedIn = true;
  c->session.accountId = a.id;
  c->session.name = a.name;
  c->session.roomSerial = 0;
  // Written after the old session's Logout, which removes the entry while it still points to the
  // old connection.
  online_[a.id] = connId;
  Log::InfoAt(kComp, connId, "{} {} as account {}", created ? "created and logged in" : "logged in", Log::Quote(a.name),
              a.id);
  jproto::LoginResultNotify ok;
  ok.set_result(jproto::AUTH_OK);
  // The login result goes out ahead of the user data, so the client knows it is logged in before
  // its name and score arrive.
  c->Send(jproto::LOGIN_RESULT_NOTIFY, ok, now);
  jproto::UserDataNotify user;
  user.set_name(a.name);
  user.set_score(ClampScore(a.score));
  c->Send(jproto::USER_DATA_NOTIFY, user, now);
  store_.TouchLogin(a.id, clocks_.unixTime());
}

// Ends the session but not the connection, and does nothing when there is none, so OnClosed can
// call it for any connection. The queue and the room are left first, while the session still holds
// the room serial they need.
void LobbyServer::Logout(LobbyConnection& c, const char* reason) {
  if (!c.session.loggedIn) return;
  Log::InfoAt(kComp, c.Id(), "logout {}: {}", Log::Quote(c.session.name), reason);
  matchmaker_.Remove(c.Id());
  LeaveRoom(c);
  auto it = online_.find(c.session.accountId);
  // Erased just when the entry points to this connection, so a newer session of the same account
  // is not taken offline.
  if (it != online_.end() && it->second == c.Id()) online_.erase(it);
  LobbyConnection::Session fresh;
  // An attempt in flight outlives the session; losing the flag would let a second one start beside
  // it.
  fresh.loginInFlight = c.session.loginInFlight;
  fresh.unauthSinceMs = NowMs();
  c.session = fresh;
}

// Undoes everything tied to the connection: its session, its place at the acceptor, then the map
// entry. The entry goes last because it may hold the final reference, so c is not used after the
// erase.
void LobbyServer::OnClosed(LobbyConnection& c) {
  Logout(c, "connection closed");
  acceptor_.Release(c.Remote());
  conns_.erase(c.Id());
  if (stopping_ && conns_.empty() && shutdownDone_) {
    shutdownTimer_.cancel();
    // Moved out and cleared before the call, so the callback runs once and may itself do anything
    // to the server's state.
    auto done = std::move(shutdownDone_);
    shutdownDone_ = nullptr;
    done();
  }
}

// ---- rooms ----

void LobbyServer::LeaveRoom(LobbyConnection& c) {
  if (c.session.roomSerial == 0) return;
  auto it = rooms_.find(c.session.roomSerial);
  // Cleared first, so that if the room ends below, its notices skip this connection.
  c.session.roomSerial = 0;
  if (it == rooms_.end()) return;
  Room& room = *it->second;
  int slot = room.SlotOf(c.Id());
  if (slot < 0) return;
  // The place stays, with account and name, so slot numbers do not shift and the player's score is
  // still recorded when the battle ends.
  room.Members()[static_cast<size_t>(slot)].connId = 0;
  // Copied because CheckRoomEnd may erase the room; after it, the room must be looked up again by
  // serial.
  const uint64_t serial = room.Serial();
  // One fewer player to wait for.
  if (room.Opened()) CheckRoomEnd(room);
  // A room nobody can play in any more goes at once, so that leaving and joining again
  // never holds room places until the relay gives them up.
  auto still = rooms_.find(serial);
  if (still != rooms_.end() && still->second->Abandoned()) ReleaseRoom(*still->second, "every member left");
}

// Drops a room without storing any score. The uid exists once the relay has answered, so the relay
// and roomsByUid_ are dealt with for an opened room alone.
void LobbyServer::ReleaseRoom(Room& room, const char* why) {
  const uint64_t serial = room.Serial();
  if (room.Opened()) {
    const uint32_t uid = room.Uid();
    Log::InfoAt(kComp, 0, "room {} released without results: {}", uid, why);
    if (relay_) {
      jproto::RoomDestroyOperate op;
      op.set_roomuid(uid);
      relay_->DestroyRoom(op);
    }
    roomsByUid_.erase(uid);
  }
  // A room still being opened is forgotten here; the relay's answer then closes it there.
  rooms_.erase(serial);
  // The number of rooms is an input to the matchmaker, so a freed place may let a waiting group
  // start now instead of at the next tick.
  FormRooms();
}

// A join sent again soon after the room formed, before the player reached the relay (a
// double click, a scene reloaded), keeps that place: the notices go again.
bool LobbyServer::KeepRoomPlace(LobbyConnection& c) {
  // True means the join is settled and the caller must do nothing more. False sends HandleJoin on
  // to leave the old room and queue the player again.
  auto it = rooms_.find(c.session.roomSerial);
  if (it == rooms_.end()) return false;
  Room& room = *it->second;
  const int slot = room.SlotOf(c.Id());
  if (slot < 0 || room.Ended()) return false;
  if (!room.Opened()) return true;  // its notices are on the way
  const auto& m = room.Members()[static_cast<size_t>(slot)];
  // Once the player has reached the relay, or rejoinKeepMs has passed since opening, a join is
  // taken as a wish for another room.
  if (m.admitted || NowMs() - room.OpenedMs() >= config_.rooms.rejoinKeepMs) return false;
  const int64_t now = NowMs();
  // The notices repeat those of RoomOpened in the same order, with the token stored there, so a
  // client that missed them can still enter.
  c.Send(jproto::ROOM_INFO_NOTIFY, room.Info(), now);
  jproto::JoinRoomNotify join;
  join.set_token(m.token);
  join.set_roomuid(room.Uid());
  c.Send(jproto::JOIN_ROOM_NOTIFY, join, now);
  Log::InfoAt(kComp, c.Id(), "{} joined again and keeps slot {} of room {}", Log::Quote(c.session.name), slot,
              room.Uid());
  return true;
}

// Settles a join in order: already waiting changes nothing, a place in a fresh room is kept, and
// otherwise the old room is left before queueing. A player is therefore not both in the queue and
// in a room.
void LobbyServer::HandleJoin(LobbyConnection& c) {
  if (matchmaker_.Contains(c.Id())) return;
  if (KeepRoomPlace(c)) return;
  LeaveRoom(c);
  matchmaker_.Enqueue({c.Id(), c.session.accountId, c.session.name, NowMs()});
  Log::InfoAt(kComp, c.Id(), "{} waits for a room ({} waiting)", Log::Quote(c.session.name), matchmaker_.Size());
  FormRooms();
}

void LobbyServer::FormRooms() {
  // Without a relay the waiters simply stay queued until a later call finds one.
  if (stopping_ || !relay_) return;
  for (auto& group : matchmaker_.TakeDue(NowMs(), static_cast<int>(rooms_.size()))) OpenRoom(std::move(group));
}

void LobbyServer::OpenRoom(std::vector<Matchmaker::Waiter> group) {
  // The serial names the room inside the lobby from this moment; the uid comes from the relay with
  // its answer. Everything that must work in between goes by serial.
  const uint64_t serial = nextRoomSerial_++;
  jproto::RoomInfoNotify info;
  info.set_stageid(matchmaker_.NextStage());
  // Uniform over 0 to 999; every client in the room receives the same value in the description.
  info.set_randidx(static_cast<int32_t>(randombytes_uniform(1000)));
  info.set_ival1(config_.rooms.redLightMin);
  info.set_ival2(config_.rooms.redLightMax);
  info.set_matchtimemax(config_.rooms.matchSeconds);
  info.set_playercount(static_cast<int32_t>(group.size()));
  // Left unset when off: the description is then byte for byte what it always was.
  if (config_.rooms.digestInterval > 0) info.set_digestinterval(config_.rooms.digestInterval);
  jproto::JoinRequestOperate req;
  std::vector<Room::Member> members;
  // The names, both uid lists and the members are filled in one order. A player's index in the
  // group is thereby the slot used by the relay, the reports and the scores.
  for (const auto& w : group) {
    info.add_playernamelist(w.name);
    info.add_playeruidlist(std::to_string(w.accountId));
    req.add_playeruidlist(std::to_string(w.accountId));
    members.push_back({w.connId, w.accountId, w.name, false, false});
    // The session is bound before the relay answers, so a second join is caught by KeepRoomPlace
    // and a logout finds the room to leave.
    if (LobbyConnection* c = Conn(w.connId)) c->session.roomSerial = serial;
  }
  // Stored before the relay is asked, so that RoomOpened finds the room no matter how soon the
  // answer comes.
  rooms_[serial] = std::make_unique<Room>(serial, info, std::move(members), config_.rooms.endGraceFrames);
  std::weak_ptr<bool> alive = alive_;
  relay_->OpenRoom(req, info, [this, alive, serial](const jproto::JoinResponseOperate& resp) {
    // Runs on the lobby context already.
    auto a = alive.lock();
    if (a && *a) RoomOpened(serial, resp);
  });
}

// Completes the room that OpenRoom began. The room may have been released meanwhile, the relay may
// have refused, or the answer holds one entry per member and the players are invited.
void LobbyServer::RoomOpened(uint64_t serial, const jproto::JoinResponseOperate& resp) {
  auto it = rooms_.find(serial);
  if (it == rooms_.end()) {
    // Released while the relay opened it: close it there too.
    if (relay_ && resp.datas_size() > 0 && resp.datas(0).roomuid() != 0) {
      jproto::RoomDestroyOperate op;
      op.set_roomuid(resp.datas(0).roomuid());
      relay_->DestroyRoom(op);
    }
    return;
  }
  Room& room = *it->second;
  const size_t n = room.Members().size();
  // The count is compared first, so entry 0 is read only when the answer has as many entries as
  // the room has members.
  if (resp.datas_size() != static_cast<int>(n) || resp.datas(0).roomuid() == 0) {
    Log::ErrorAt(kComp, 0, "the relay could not open a room for {} players; they wait again", n);
    for (auto& m : room.Members()) {
      if (LobbyConnection* c = Conn(m.connId)) {
        // Unbound from the failed room before queueing, so no session points to a serial that is
        // about to disappear. The wait starts anew from this moment.
        c->session.roomSerial = 0;
        matchmaker_.Enqueue({m.connId, m.accountId, m.name, NowMs()});
      }
    }
    rooms_.erase(it);
    return;
  }
  const uint32_t uid = resp.datas(0).roomuid();
  // The uid must be in the description before it is sent below, as the clients get this same
  // message.
  room.MutableInfo().set_roomuid(uid);
  room.SetOpened(NowMs());
  // Tokens are placed by the player index in the entry, not by its position in the answer, and
  // kept for KeepRoomPlace to send again.
  for (const auto& d : resp.datas())
    if (d.playeridx() < n) room.Members()[d.playeridx()].token = d.token();
  roomsByUid_[uid] = serial;
  std::string names;
  for (const auto& m : room.Members()) names += (names.empty() ? "" : ", ") + Log::Quote(m.name);
  Log::InfoAt(kComp, 0, "room {} formed: stage {}, {} players: {}", uid, room.Info().stageid(), n, names);
  const int64_t now = NowMs();
  for (const auto& d : resp.datas()) {
    if (d.playeridx() >= n) continue;
    const auto& m = room.Members()[d.playeridx()];
    LobbyConnection* c = Conn(m.connId);
    // Someone who left while the relay was opening the room must not be drawn into its match
    // scene.
    if (!c || c->session.roomSerial != serial) continue;
    // The description first: the join notice starts the match scene, which reads it.
    c->Send(jproto::ROOM_INFO_NOTIFY, room.Info(), now);
    jproto::JoinRoomNotify join;
    join.set_token(d.token());
    join.set_roomuid(uid);
    c->Send(jproto::JOIN_ROOM_NOTIFY, join, now);
  }
}

// The relay knows rooms by uid and the lobby by serial, so this takes two lookups; null when
// either fails, as for a late message about a room already gone.
Room* LobbyServer::RoomByUid(uint32_t uid) {
  auto it = roomsByUid_.find(uid);
  if (it == roomsByUid_.end()) return nullptr;
  auto r = rooms_.find(it->second);
  return r == rooms_.end() ? nullptr : r->second.get();
}

// admitted stays set for the rest of the room and ends the right to rejoin, while live is cleared
// again by OnSlotLost. The slot is a number from the relay, so it is checked before it indexes the
// members.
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
  // The loss may remove the last player the room was waiting for, so the end is checked at once
  // rather than on the next tick.
  room->Members()[static_cast<size_t>(op.lostplayeridx())].live = false;
  CheckRoomEnd(*room);
}

// Drops the room without scores, but after its digests are recorded. The relay gets no destroy
// message, since it is the side that gave up. Members keep the old serial in their sessions, which
// HandleDigest uses to tell a late digest from a wrong one.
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

// The reporting slot comes from the connection's own place in the room, not from the message, so a
// client can report just for itself.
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
  // The uid in the message must match the sender's current room, so a digest left over from an
  // earlier match is not compared with this one.
  if (!room.Opened() || slot < 0 || req.roomuid() != room.Uid()) {
    RefuseDigest(c, fmt::format("for room {}, but the sender is in room {}", req.roomuid(), room.Uid()));
    return;
  }
  // Sections come complete or not at all: zero is a plain digest, kSections fills the array below,
  // and any other number is refused.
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
  // Add returns a reason when it refuses the report and nothing when it takes it. The frames sent
  // so far go along for it to judge the frame number.
  if (auto why = room.Digests().Add(r, room.FramesSent())) {
    RefuseDigest(c, fmt::format("room {} slot {}: {}", room.Uid(), slot, *why));
    return;
  }
  CheckRoomEnd(room);
}

// Logs one refusal a minute per connection and counts the rest: of 40 in one minute the first is
// logged, and the next line after the minute mentions 39 more.
void LobbyServer::RefuseDigest(LobbyConnection& c, const std::string& why) {
  const int64_t now = NowMs();
  if (now - c.digestRefusalLoggedMs < 60'000) {
    ++c.digestRefusalsUnlogged;
    return;
  }
  if (c.digestRefusalsUnlogged > 0)
    Log::InfoAt(kComp, c.Id(), "world digest refused: {} ({} more refused in the last minute)", why,
                c.digestRefusalsUnlogged);
  else Log::InfoAt(kComp, c.Id(), "world digest refused: {}", why);
  c.digestRefusalLoggedMs = now;
  c.digestRefusalsUnlogged = 0;
}

// Logs each slot the comparison marks and tells that slot's player, if still bound to this room. A
// majority of 0 stands for no majority, both in the log and in the notice.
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

// Does nothing when the digest interval is 0, which is also when clients are not given one.
void LobbyServer::RecordDigests(const Room& room) {
  if (relay_ && room.Digests().Interval() > 0) relay_->RecordDigests(room.Uid(), room.Digests().RecordText(room.Uid()));
}

// Safe to repeat: a room that is not open or has already ended is left alone. EndRoom erases the
// room, so the caller must not touch it afterwards. The digests are compared first, while the room
// and its players' bindings still exist.
void LobbyServer::CheckRoomEnd(Room& room) {
  if (room.Ended() || !room.Opened()) return;
  CompareDigests(room);
  auto why = room.CheckEnd();
  if (why != BattleReferee::End::None) EndRoom(room, why);
}

void LobbyServer::EndRoom(Room& room, BattleReferee::End why) {
  // Set before anything is sent, so that a call to CheckRoomEnd made while the room is being wound
  // up returns without ending it a second time.
  room.SetEnded();
  // The uid and the serial are copied because both are needed to erase the room at the end.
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
  Log::InfoAt(kComp, 0, "room {} battle end ({}, {} frames): {}", uid, BattleReferee::EndName(why), room.FramesSent(),
              scoreText);
  const int64_t now = NowMs();
  // Ids, not pointers: the totals come back later, when some of these connections may be closed.
  std::vector<uint64_t> recipients;
  for (const auto& m : room.Members()) {
    LobbyConnection* c = Conn(m.connId);
    // Players who left or moved on get no notice, but their scores are already in the deltas and
    // are stored all the same.
    if (!c || !c->session.loggedIn || c->session.roomSerial != serial) continue;
    c->Send(jproto::BATTLE_END_NOTIFY, end, now);
    recipients.push_back(m.connId);
  }
  nlohmann::json result = {{"roomUid", uid},         {"playerNameList", names},
                           {"playerUidList", ids},   {"events", room.Referee().Events()},
                           {"scores", scores},       {"endReason", BattleReferee::EndName(why)},
                           {"outOfSync", outOfSync}, {"framesSent", room.FramesSent()}};
  // Digests and result are handed to the relay before the room is destroyed there.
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
    // The totals are handed back to the lobby context, because the connections are looked up
    // there.
    PostBack([this, recipients, totals = std::move(totals)] {
      for (uint64_t id : recipients) {
        LobbyConnection* c = Conn(id);
        if (!c || !c->session.loggedIn) continue;
        // Matched by the account now logged in, not by the one that played: if the connection has
        // changed account since, no entry fits and nothing is sent.
        auto t =
            std::find_if(totals.begin(), totals.end(), [&](const auto& p) { return p.first == c->session.accountId; });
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
  // The router decides who hears the line, and Drop ends it without an answer. The sender's name
  // is taken from the session, not from the request.
  auto audience = chat_.Route(c.Id(), c.session.accountId, c.session.roomSerial, req);
  if (audience == ChatRouter::Audience::Drop) return;
  jproto::ChatNotify n;
  n.set_chattype(req.chattype());
  n.set_sender(c.session.name);
  n.set_msg(req.msg());
  const int64_t now = NowMs();
  if (audience == ChatRouter::Audience::Sender) {
    c.SendChat(FrameCodec::Encode(jproto::CHAT_NOTIFY, n.SerializeAsString()), now);
    return;
  }
  // The receivers are fixed before anything is sent, so a connection that closes during the
  // sending cannot upset the walk over conns_.
  std::vector<std::shared_ptr<LobbyConnection>> to;
  for (auto& [id, other] : conns_) {
    if (other->Closed() || !other->session.loggedIn) continue;
    // Compares room serials, so room chat reaches the members who have not left, the sender
    // included.
    if (audience == ChatRouter::Audience::Room && other->session.roomSerial != c.session.roomSerial) continue;
    to.push_back(other);
  }
  // Encoded once and shared, since the line is the same for all receivers.
  const std::string frame = FrameCodec::Encode(jproto::CHAT_NOTIFY, n.SerializeAsString());
  for (auto& o : to) o->SendChat(frame, now);
}

// ---- shutdown ----

void LobbyServer::Shutdown(std::function<void()> done) {
  // Posted, so the whole shutdown runs on the lobby context even when asked for from another
  // thread.
  asio::post(ctx_, [this, done = std::move(done)]() mutable {
    if (stopping_) return;
    // Set first: it stops new rooms, new sessions and further ticks while the connections drain.
    stopping_ = true;
    acceptor_.Close();
    tickTimer_.cancel();
    Log::InfoAt(kComp, 0, "shutdown: {} connections, {} logged in", conns_.size(), online_.size());
    // A match cut short keeps what its clients reported, beside the frames the relay keeps.
    for (auto& [serial, room] : rooms_)
      if (room->Opened() && !room->Ended()) RecordDigests(*room);
    // Stored before any connection is closed, because OnClosed calls it when the last one goes.
    // With no connections there would be no such call, so it is made here.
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
    // A second pass, after every kick-out notice is queued. A connection with nothing left to
    // write may close inside this call and reach OnClosed.
    for (auto& c : all) c->CloseWhenFlushed("server shutting down");
    if (!shutdownDone_) return;  // every connection closed at once
    shutdownTimer_.expires_after(std::chrono::milliseconds(config_.lobby.shutdownFlushMs));
    shutdownTimer_.async_wait([this](const asio::error_code& ec) {
      // OnClosed cancels the timer once all connections are gone, and then there is nothing left
      // to do.
      if (ec) return;
      std::vector<std::shared_ptr<LobbyConnection>> rest;
      for (auto& [id, c] : conns_) rest.push_back(c);
      // Closes whoever has not taken the last bytes in time; the last of these reaches OnClosed
      // and completes the shutdown.
      for (auto& c : rest) c->Close("server shutting down, flush time over");
    });
  });
}
