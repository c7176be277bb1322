// Fuzz target: the lobby's session logic, stateful. One LobbyServer on loopback with an
// account store in memory and the cheapest hash; the input is a sequence of steps, each a
// request from one of three clients (built from a few names and passwords, so logins,
// kick-outs, lockouts, rooms and chat meet), raw bytes, a move of the clock, a client that
// goes and comes back, or a relay event. After every step the lobby's invariants hold (one
// session per name, no room with more members than slots); at the end every login waiting
// for a hash has been answered.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <asio/io_context.hpp>
#include <asio/post.hpp>

#include "base/Log.h"
#include "net/wire/FrameCodec.h"
#include "net/wire/proto/BattleDataType.pb.h"
#include "net/wire/proto/LoginDataType.pb.h"
#include "net/wire/proto/PktType.pb.h"
#include "net/wire/proto/RoomDataType.pb.h"
#include "net/wire/proto/chatDataType.pb.h"
#include "server/common/IRelayControl.h"
#include "server/common/ServerConfig.h"
#include "server/lobby/LobbyServer.h"
#include "server/lobby/PasswordHasher.h"
#include "server/store/IAccountStore.h"
#include "tests/fuzz/FuzzInputs.h"
#include "tests/server/LoopbackSocket.h"

namespace {

// Accounts in memory, answered at once on the caller's thread (the lobby's).
class MemoryStore : public IAccountStore {
 public:
  void Find(std::string name, AccountCallback done) override {
    auto it = byName_.find(name);
    done(it == byName_.end() ? std::nullopt : std::optional<Account>(it->second), false);
  }
  void Create(std::string name, std::string pwhash, int64_t,
              std::function<void(std::optional<Account>, bool)> done) override {
    auto it = byName_.find(name);
    if (it != byName_.end()) return done(it->second, false);
    Account a{nextId_++, name, pwhash, 0};
    byName_[name] = a;
    done(a, true);
  }
  void UpdateHash(int64_t id, std::string pwhash) override {
    for (auto& [n, a] : byName_)
      if (a.id == id) a.pwhash = pwhash;
  }
  void TouchLogin(int64_t, int64_t) override {}
  void AddScores(std::vector<std::pair<int64_t, int64_t>> deltas,
                 std::function<void(std::vector<std::pair<int64_t, int64_t>>)> done) override {
    std::vector<std::pair<int64_t, int64_t>> totals;
    for (auto& [id, d] : deltas)
      for (auto& [n, a] : byName_)
        if (a.id == id) totals.emplace_back(id, a.score += d);
    if (done) done(std::move(totals));
  }
  void Barrier(std::function<void()> done) override { done(); }

 private:
  std::map<std::string, Account> byName_;
  int64_t nextId_ = 1;
};

// Opens every room at once (on the lobby context), tokens 1000 + slot.
class InstantRelay : public IRelayControl {
 public:
  explicit InstantRelay(asio::io_context& ctx) : ctx_(ctx) {}
  void OpenRoom(const jproto::JoinRequestOperate& req, const jproto::RoomInfoNotify&,
                std::function<void(const jproto::JoinResponseOperate&)> done) override {
    jproto::JoinResponseOperate resp;
    const uint32_t uid = nextUid_++;
    for (int i = 0; i < req.playeruidlist_size(); ++i) {
      auto* d = resp.add_datas();
      d->set_roomuid(uid);
      d->set_playeridx(static_cast<uint32_t>(i));
      d->set_token(1000 + i);
    }
    asio::post(ctx_, [done, resp] { done(resp); });
  }
  void DestroyRoom(const jproto::RoomDestroyOperate&) override {}
  void RecordResult(uint32_t, const std::string&) override {}
  void RecordDigests(uint32_t, const std::string&) override {}
  uint32_t LastUid() const { return nextUid_ - 1; }

 private:
  asio::io_context& ctx_;
  uint32_t nextUid_ = 1;
};

struct Reader {
  const uint8_t* p;
  size_t n;
  bool More() const { return n > 0; }
  uint8_t Byte() {
    if (!n) return 0;
    --n;
    return *p++;
  }
};

const char* kNames[] = {"alice", "bob", "\xd0\xb0lice", "alice\xe2\x80\x8b", "e\xcc\x81mile", "\xc3\xa9mile", "", " x"};
const char* kPasswords[] = {"pw", "wrong", ""};

void Pump(asio::io_context& ctx) {
  for (int i = 0; i < 64 && ctx.poll() > 0; ++i) {}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    Log::SetEcho(false);
    Log::SetMinLevel(Log::Level::Error);
    return true;
  }();
  (void)quiet;
  static PasswordHasher hasher("min", 1);
  if (size > 512) return 0;  // keeps each run short; longer sequences add little

  ServerConfig config;
  std::string error;
  for (const char* s :
       {"lobby.port=0", "lobby.max_connections=6", "lobby.max_unauth_per_address=3", "lobby.login_deadline_ms=2000",
        "rooms.max_players=2", "rooms.fill_seconds=1", "auth.max_failures=2", "auth.max_pending=3",
        "auth.max_pending_per_address=2", "auth.creations_per_address=4", "chat.queue_lines=2"})
    if (!config.Set(s, error)) std::abort();
  if (!config.Resolve(error)) std::abort();

  asio::io_context ctx;
  MemoryStore store;
  InstantRelay relay(ctx);
  int64_t now = 1000000;
  LobbyServer lobby(ctx, config, store, hasher, {[&] { return now; }, [] { return uint32_t{1700000000}; }});
  lobby.SetRelay(&relay);
  const uint16_t port = lobby.Listen();
  std::vector<std::unique_ptr<LoopbackSocket>> clients;
  for (int i = 0; i < 3; ++i) clients.push_back(std::make_unique<LoopbackSocket>(port));
  Pump(ctx);

  auto send = [&](int who, int32_t type, const std::string& body) {
    const std::string frame = FrameCodec::Encode(type, body);
    clients[static_cast<size_t>(who)]->WriteAll(frame.data(), frame.size());
  };
  Reader in{data, size};
  while (in.More()) {
    const uint8_t op = in.Byte();
    const int who = in.Byte() % 3;
    switch (op % 8) {
      case 0:
      case 1: {
        jproto::LoginAuthRequest r;
        r.set_name(kNames[in.Byte() % std::size(kNames)]);
        r.set_pwd(kPasswords[in.Byte() % std::size(kPasswords)]);
        send(who, op % 8 == 0 ? jproto::LOGIN_AUTH_REQUEST : jproto::CREATE_USER_REQUEST, r.SerializeAsString());
        break;
      }
      case 2: send(who, jproto::JOIN_ROOM_RQUEST, jproto::JoinRoomRequest().SerializeAsString()); break;
      case 3: {
        jproto::ChatRequest r;
        r.set_chattype(in.Byte() % 3);
        r.set_msg(std::string(in.Byte() % 16, 'c'));
        send(who, jproto::CHAT_REQUEST, r.SerializeAsString());
        break;
      }
      case 4: {
        jproto::BattleEventReportRequest r;
        r.set_event(static_cast<jproto::BATTLE_EVENT>(in.Byte() % 4));
        r.set_playeridx(in.Byte() % 3);
        r.set_timeidx(in.Byte());
        send(who, jproto::BATTLE_EVENT_REPORT_REQUEST, r.SerializeAsString());
        break;
      }
      case 5: {
        // Raw bytes as they come: a type from the requests and a body of the input's bytes.
        static const int32_t kTypes[] = {jproto::HERAT_REQUEST, jproto::LOGIN_AUTH_REQUEST, jproto::JOIN_ROOM_RQUEST,
                                         jproto::CHAT_REQUEST, 7};
        const int32_t type = kTypes[in.Byte() % std::size(kTypes)];
        std::string body;
        for (int k = in.Byte() % 24; k > 0 && in.More(); --k) body += static_cast<char>(in.Byte());
        send(who, type, body);
        break;
      }
      case 6:
        now += int64_t{in.Byte()} * 50;
        lobby.Tick();
        break;
      case 7: {
        const uint8_t e = in.Byte();
        const uint32_t uid = relay.LastUid() - (e >> 4) % 2;
        const int slot = (e >> 5) % 3;
        if (e % 4 == 0) {
          clients[static_cast<size_t>(who)] = std::make_unique<LoopbackSocket>(port);
        } else if (e % 4 == 1) {
          lobby.OnSlotAdmitted(uid, slot);
        } else if (e % 4 == 2) {
          jproto::BattleLostConnOperate lost;
          lost.set_lostplayerroomid(uid);
          lost.set_lostplayeridx(slot);
          lobby.OnSlotLost(lost);
        } else {
          lobby.OnFramesSent(uid, int32_t{e} * 40);
        }
        break;
      }
    }
    Pump(ctx);
    const std::string broken = lobby.Audit(false);
    if (!broken.empty()) {
      std::fprintf(stderr, "lobby invariant broken: %s\n", broken.c_str());
      std::abort();
    }
  }
  // Every login that went to the hasher comes back.
  for (int i = 0; i < 400 && lobby.PendingLogins() > 0; ++i) ctx.run_for(std::chrono::milliseconds(5));
  Pump(ctx);
  const std::string broken = lobby.Audit(true);
  if (!broken.empty()) {
    std::fprintf(stderr, "lobby invariant broken at the end: %s\n", broken.c_str());
    std::abort();
  }
  bool done = false;
  lobby.Shutdown([&] { done = true; });
  clients.clear();
  for (int i = 0; i < 400 && !done; ++i) ctx.run_for(std::chrono::milliseconds(5));
  return 0;
}
