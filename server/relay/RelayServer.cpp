/*
 * Accepts connections, holds them until their join block names a room, and hands them to the loop
 * that room runs on. The directory, the address records and the per-loop room counts belong to the
 * relay's context; work for a room goes out through OnLoop and reports come back through AtHome,
 * so neither side touches the other's state. A room is entered in the directory before its loop
 * gets it and leaves when RoomFinished reports its end or CloseAllRooms forgets it. Listen starts
 * the loops, Stop closes what is open, and the destructor joins the threads.
 */
#include "server/relay/RelayServer.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <limits>
#include <set>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <asio/post.hpp>
#include <sodium.h>

#include "base/Log.h"
#include "server/relay/MatchRecorder.h"
#include "server/relay/RelayConnection.h"
#include "server/relay/RelayLoop.h"
#include "server/relay/RelayRoom.h"

namespace {
constexpr std::string_view kLog = "relay";
// Join time-outs and bookkeeping are looked at at least this often; frame deadlines exactly.
constexpr int64_t kHousekeepingMs = 50;
constexpr int64_t kRefusalWindowMs = 60 * 1000;
constexpr int64_t kBarMs = 60 * 1000;
constexpr int64_t kBarLogEveryMs = 10 * 1000;
// The slot byte is one byte, so a room holds at most this many slots.
constexpr int kMaxRoomSlots = 255;
}  // namespace

RelayServer::RelayServer(asio::io_context& relayCtx, RelaySettings s, IRelayEvents* events, MatchRecorder* recorder,
                         std::function<int64_t()> nowMs)
    : relayCtx(relayCtx),
      settings(std::move(s)),
      events(events),
      recorder(recorder),
      nowMs(std::move(nowMs)),
      acceptor(relayCtx),
      tickTimer(relayCtx),
      acceptRetry(relayCtx),
      limits("relay", settings.maxConnections, settings.maxPerAddress, this->nowMs),
      nextRoomUid(settings.firstRoomUid) {
  // Must come before the first token is drawn. A result of 1 only means the library was
  // initialised already, so just negative values are failures.
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot be initialised");
  const int n = std::max(1, settings.threads);
  placedOnLoop.assign(static_cast<size_t>(n), 0);
  // Loop 0 borrows the relay's context; the others get null and make their own. A thread setting
  // of 0 or less still gives one loop.
  for (int i = 0; i < n; ++i) loops.push_back(std::make_unique<RelayLoop>(*this, i, i == 0 ? &relayCtx : nullptr));
  // Checked when the settings were read; an entry that is no address is skipped here.
  std::string list = settings.trustedRouters;
  // Runs while at <= size so that an empty list or a trailing comma ends cleanly: "a,b" has size
  // 3, gives items at 0 and 2, then at is 4 and the loop ends.
  for (size_t at = 0; at <= list.size();) {
    size_t comma = list.find(',', at);
    if (comma == std::string::npos) comma = list.size();
    std::string item = list.substr(at, comma - at);
    // For a blank item both searches return npos: this erase empties it, and the next one starts
    // at npos + 1, which is 0. The empty text then fails to parse and is skipped.
    item.erase(0, item.find_first_not_of(' '));
    item.erase(item.find_last_not_of(' ') + 1);
    int prefix = -1;
    if (const size_t slash = item.find('/'); slash != std::string::npos) {
      prefix = std::atoi(item.c_str() + slash + 1);
      item.resize(slash);
    }
    asio::error_code ec;
    auto a = asio::ip::make_address(item, ec);
    // Without a slash the entry means that single address, hence the full 32 or 128 bits.
    if (!ec) trustedRouters.emplace_back(a, prefix < 0 ? (a.is_v4() ? 32 : 128) : prefix);
    at = comma + 1;
  }
}

bool RelayServer::TrustedRouter(const asio::ip::address& raw) const {
  asio::ip::address a = raw;
  // A socket listening on IPv6 can show IPv4 peers as mapped addresses; unwrapped, they match the
  // IPv4 entries.
  if (a.is_v6() && a.to_v6().is_v4_mapped()) a = asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
  for (const auto& [net, prefix] : trustedRouters) {
    if (net.is_v4() != a.is_v4()) continue;
    if (a.is_v4()) {
      // Prefix 24 gives ~((1 << 8) - 1) = 0xffffff00. The two ends are handled apart because
      // shifting a 32-bit value by 32 is undefined.
      const uint32_t mask = prefix <= 0 ? 0 : (prefix >= 32 ? 0xffffffffu : ~((1u << (32 - prefix)) - 1));
      if ((a.to_v4().to_uint() & mask) == (net.to_v4().to_uint() & mask)) return true;
    } else {
      const auto x = a.to_v6().to_bytes(), y = net.to_v6().to_bytes();
      // Compares from the highest bit down: bit 9 is byte 1 with mask 0x40. Prefix 0 compares
      // nothing and so matches every IPv6 address.
      bool same = true;
      for (int bit = 0; bit < prefix && same; ++bit)
        same = ((x[static_cast<size_t>(bit / 8)] ^ y[static_cast<size_t>(bit / 8)]) & (0x80 >> (bit % 8))) == 0;
      if (same) return true;
    }
  }
  return false;
}

RelayServer::~RelayServer() {
  // Joins the threads first, so that no loop is still running when the loops are destroyed.
  StopLoops();
  // The rooms go first, while everything they report to is still here.
  loops.clear();
}

// Call on the relay's context. For loop 0 `fn` has run by the time this returns; for the others it
// runs later on their thread, so whatever it captures must outlive the call.
template <typename Fn>
void RelayServer::OnLoop(int i, Fn&& fn) {
  if (i == 0) {
    fn();
  } else {
    asio::post(loops[static_cast<size_t>(i)]->Context(), std::forward<Fn>(fn));
  }
}

// The way back: call on the context of `from`. `fn` runs at once when that is loop 0, otherwise
// later on the relay's context, where the directory and `events` may be used.
void RelayServer::AtHome(const RelayLoop& from, std::function<void()> fn) {
  if (from.Index() == 0) {
    fn();
  } else {
    asio::post(relayCtx, std::move(fn));
  }
}

void RelayServer::StopLoops() {
  // All asked at once, so that they drain side by side within the one second.
  for (auto& l : loops) l->AskStop();
  // One deadline for all loops, so the waits do not add up with the number of loops.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  for (auto& l : loops) l->StopThread(deadline);
}

asio::io_context& RelayServer::LoopContext(int i) { return loops[static_cast<size_t>(i)]->Context(); }

std::vector<int> RelayServer::LoopRooms() const {
  std::vector<int> out;
  for (const auto& l : loops) out.push_back(l->Rooms());
  return out;
}

std::vector<int64_t> RelayServer::LoopCpuNs() const {
  std::vector<int64_t> out;
  for (const auto& l : loops) out.push_back(l->CpuNs());
  return out;
}

uint16_t RelayServer::Listen() {
  const asio::ip::tcp::endpoint ep(asio::ip::make_address(settings.bind), settings.port);
  acceptor.open(ep.protocol());
  acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true));
  acceptor.bind(ep);
  acceptor.listen(asio::socket_base::max_listen_connections);
  // Read back from the socket because a configured port of 0 lets the system choose one.
  const uint16_t port = acceptor.local_endpoint().port();
  Log::InfoAt(kLog, 0, "listening on {}:{}", settings.bind, port);
  if (loops.size() > 1) Log::InfoAt(kLog, 0, "rooms run on {} event loops", loops.size());
  for (auto& l : loops) l->Start();
  // Posted so that the acceptor and the timer are first used on the relay's context, whichever
  // thread called Listen.
  asio::post(relayCtx, [this] {
    Accept();
    ScheduleTick();
  });
  return port;
}

// Returns before anything is stopped: the work is posted, and loops with their own thread get a
// further post. The destructor is what waits for them.
void RelayServer::Stop() {
  asio::post(relayCtx, [this] {
    if (stopped) return;
    stopped = true;
    asio::error_code ignored;
    acceptor.close(ignored);
    tickTimer.cancel();
    acceptRetry.cancel();
    // A copy, because closing a connection can lead to OnClosed, which erases from awaitingJoin.
    auto waiting = awaitingJoin;
    for (auto& [id, c] : waiting) c->Close("server stopping");
    for (size_t i = 0; i < loops.size(); ++i) {
      OnLoop(static_cast<int>(i), [l = loops[i].get()] { l->Stop(); });
    }
    Log::InfoAt(kLog, 0, "stopped");
  });
}

// One accept is outstanding at a time; OnAccepted asks for the next, directly or through the retry
// timer.
void RelayServer::Accept() {
  if (stopped) return;
  acceptor.async_accept(
      [this](const asio::error_code& ec, asio::ip::tcp::socket socket) { OnAccepted(ec, std::move(socket)); });
}

void RelayServer::OnAccepted(const asio::error_code& ec, asio::ip::tcp::socket socket) {
  if (stopped || ec == asio::error::operation_aborted) return;
  if (ec) {
    // Out of descriptors and the like: try again shortly rather than spin.
    Log::WarnAt(kLog, 0, "accept failed: {}", ec.message());
    acceptRetry.expires_after(std::chrono::milliseconds(100));
    acceptRetry.async_wait([this](const asio::error_code& e) {
      if (!e) Accept();
    });
    return;
  }
  asio::error_code rec;
  // Fails when the peer has already gone. Nothing has been counted yet, so the next accept is all
  // that is needed.
  const auto remote = socket.remote_endpoint(rec);
  if (rec) {
    Accept();
    return;
  }
  const asio::ip::address addr = remote.address();
  const int64_t now = Now();
  // Looked up without inserting, so an address with no refusals gets no record.
  auto rec_it = addresses.find(addr);
  if (rec_it != addresses.end() && rec_it->second.barredUntil > now) {
    AddressRecord& r = rec_it->second;
    if (r.lastBarLogMs < 0 || now - r.lastBarLogMs >= kBarLogEveryMs) {
      r.lastBarLogMs = now;
      Log::WarnAt(kLog, 0, "connection from {} refused: address barred after repeated bad joins", addr.to_string());
    }
    asio::error_code ignored;
    socket.close(ignored);
  } else if (!TrustedRouter(addr) && !limits.TryAcquire(addr)) {
    // A router's connections are its players': they count where the router takes them.
    asio::error_code ignored;
    socket.close(ignored);
  } else {
    // From here on the connection is counted; ConnectionGone takes back both this count and the
    // address's share in `limits`. The branches above close the socket before either is kept.
    const uint64_t id = nextConnId++;
    ++connections;
    auto c = std::make_shared<RelayConnection>(*this, std::move(socket), id, addr, now);
    awaitingJoin.emplace(id, c);
    Log::InfoAt(kLog, id, "open from {}:{}", addr.to_string(), remote.port());
    c->Start();
  }
  Accept();
}

// Each run sets the timer again, so a cancelled wait or `stopped` ends the chain. The loops have
// clocks of their own for frames.
void RelayServer::ScheduleTick() {
  if (stopped) return;
  tickTimer.expires_after(std::chrono::milliseconds(kHousekeepingMs));
  tickTimer.async_wait([this](const asio::error_code& ec) {
    if (ec || stopped) return;
    Housekeeping();
    ScheduleTick();
  });
}

// Advances the bookkeeping and loop 0 by hand, on the relay's context. Loops with their own thread
// are not touched.
void RelayServer::Tick() {
  if (stopped) return;
  Housekeeping();
  loops.front()->Tick();
}

void RelayServer::Housekeeping() {
  const int64_t now = Now();
  // Collected first, because Refuse closes the connection and that can erase it from the map being
  // walked.
  std::vector<std::shared_ptr<RelayConnection>> late;
  for (const auto& [id, c] : awaitingJoin) {
    if (now - c->AcceptedMs() >= settings.joinTimeoutMs) late.push_back(c);
  }
  for (auto& c : late) Refuse(*c, fmt::format("no join block within {} ms", settings.joinTimeoutMs));

  if (now - lastPruneMs >= 1000) {
    lastPruneMs = now;
    PruneAddresses(now);
  }
}

// Runs on the relay's context once a loop has ended a room. The serial tells this room from a
// later one with the same uid, so a late report cannot remove the newer entry or lower its loop's
// count.
void RelayServer::RoomFinished(uint32_t uid, uint64_t serial, bool timedOut) {
  auto it = directory.find(uid);
  // Not there (or a newer room of that uid): closed by CloseAllRooms, which reports nothing.
  if (it == directory.end() || it->second.serial != serial) return;
  --placedOnLoop[static_cast<size_t>(it->second.loop)];
  directory.erase(it);
  // Only one listener is told: a time-out goes to `events` if there is one, and every other case
  // to roomClosed if it is set.
  if (timedOut && events != nullptr) {
    jproto::RelayTimeOutOperate op;
    op.set_roomuid(uid);
    events->OnRelayTimeOut(op);
  } else if (roomClosed) {
    roomClosed(uid);
  }
}

void RelayServer::Join(const std::shared_ptr<RelayConnection>& c, uint32_t roomUid, int32_t token,
                       std::vector<uint8_t> early) {
  auto it = directory.find(roomUid);
  if (it == directory.end()) {
    Refuse(*c, fmt::format("unknown room {}", roomUid));
    return;
  }
  // Out of the map, so the join time-out no longer applies. The lambda below holds the connection
  // until the loop has it.
  awaitingJoin.erase(c->Id());
  const int i = it->second.loop;
  RelayLoop* loop = loops[static_cast<size_t>(i)].get();
  if (!c->MoveTo(*loop)) return;
  // The token is checked on the room's loop, not here. Join relies on the room's own AddRoom,
  // handed to the same loop earlier, having run before this.
  OnLoop(i, [loop, c, roomUid, token, early = std::move(early)] { loop->Admit(c, roomUid, token, early); });
}

void RelayServer::Refuse(RelayConnection& c, std::string_view reason) {
  // Copied before the close, so that counting does not depend on the connection's state
  // afterwards.
  const asio::ip::address player = c.Player();
  c.Close(fmt::format("refused: {}", reason), Log::Level::Warning);
  CountRefusal(player);
}

void RelayServer::CountRefusal(const asio::ip::address& player) {
  const int64_t now = Now();
  AddressRecord& r = addresses[player];
  while (!r.refusals.empty() && now - r.refusals.front() >= kRefusalWindowMs) r.refusals.pop_front();
  r.refusals.push_back(now);
  // With a setting of 10, the tenth refusal within 60 s bars the address for 60 s. The list is
  // then cleared, so counting starts afresh, and refusals during a bar do not extend it.
  if (static_cast<int>(r.refusals.size()) >= settings.refusalsPerMinuteBar && r.barredUntil <= now) {
    r.barredUntil = now + kBarMs;
    r.refusals.clear();
    Log::WarnAt(kLog, 0, "address {} barred for {} s after {} refused joins within a minute", player.to_string(),
                kBarMs / 1000, settings.refusalsPerMinuteBar);
  }
}

void RelayServer::OnClosed(RelayConnection& c) {
  awaitingJoin.erase(c.Id());
  ConnectionGone(c.Remote());
}

void RelayServer::ConnectionGone(const asio::ip::address& remote) {
  --connections;
  // The same test on the same address as in OnAccepted, so a share is given back only where one
  // was taken.
  if (!TrustedRouter(remote)) limits.Release(remote);
}

void RelayServer::PruneAddresses(int64_t now) {
  for (auto it = addresses.begin(); it != addresses.end();) {
    auto& r = it->second;
    while (!r.refusals.empty() && now - r.refusals.front() >= kRefusalWindowMs) r.refusals.pop_front();
    // A record must outlast its bar even with no refusals left, since setting the bar empties the
    // list.
    if (r.refusals.empty() && r.barredUntil <= now) {
      it = addresses.erase(it);
    } else {
      ++it;
    }
  }
}

void RelayServer::OpenRoom(const jproto::JoinRequestOperate& req, const jproto::RoomInfoNotify& room,
                           std::function<void(const jproto::JoinResponseOperate&)> done) {
  // The messages are copied into the lambda because the caller's may be gone when it runs. `done`
  // is called on the relay's context.
  asio::post(relayCtx, [this, req, room, done = std::move(done)] { OpenRoomNow(req, room, done); });
}

uint32_t RelayServer::PickRoomUid() {
  for (;;) {
    const uint32_t uid = nextRoomUid++;
    // Zero is skipped when the counter wraps, since OpenPlacedRoom treats it as no uid; so are
    // uids of rooms still open.
    if (uid != 0 && directory.find(uid) == directory.end()) return uid;
  }
}

void RelayServer::OpenRoomNow(const jproto::JoinRequestOperate& req, const jproto::RoomInfoNotify& room,
                              const std::function<void(const jproto::JoinResponseOperate&)>& done) {
  jproto::JoinResponseOperate resp;
  const int n = req.playeruidlist_size();
  // A refused request is still answered, with a response that holds no slots.
  if (stopped || n < 1 || n > kMaxRoomSlots) {
    Log::ErrorAt(kLog, 0, "room not opened: {} slots asked{}", n, stopped ? " while stopping" : "");
    done(resp);
    return;
  }
  const uint32_t uid = PickRoomUid();

  // Random, non-zero and distinct within the room; they go to the lobby and nowhere else.
  std::vector<int32_t> tokens;
  std::vector<std::string> playerUids;
  std::set<int32_t> used;
  for (int i = 0; i < n; ++i) {
    // Starts at zero so that at least one draw is made; a zero or a repeat is drawn again.
    int32_t token = 0;
    while (token == 0 || used.count(token) != 0) randombytes_buf(&token, sizeof token);
    used.insert(token);
    tokens.push_back(token);
    playerUids.push_back(req.playeruidlist(i));
    jproto::JoinData* d = resp.add_datas();
    d->set_roomuid(uid);
    d->set_playeridx(static_cast<uint32_t>(i));
    d->set_token(token);
    d->set_playeruid(req.playeruidlist(i));
  }
  // Placed before `done` hands out the tokens, so a player who joins at once finds the room in the
  // directory.
  AddRoom(uid, room, std::move(tokens), playerUids);
  done(resp);
}

void RelayServer::AddRoom(uint32_t uid, const jproto::RoomInfoNotify& room, std::vector<int32_t> tokens,
                          const std::vector<std::string>& playerUids) {
  const int n = static_cast<int>(tokens.size());
  std::vector<RelayRoom::SlotInfo> slots;
  for (int i = 0; i < n; ++i) slots.push_back(RelayRoom::SlotInfo{tokens[i], playerUids[i]});
  jproto::RoomInfoNotify info = room;
  // The uid and player count in the caller's message are overwritten with those the room really
  // has.
  info.set_roomuid(uid);
  info.set_playercount(n);
  // The loop with the fewest rooms, the first of them on a tie.
  const int i = static_cast<int>(std::min_element(placedOnLoop.begin(), placedOnLoop.end()) - placedOnLoop.begin());
  const uint64_t serial = nextSerial++;
  // Entered and counted now, before the loop has the room, so that the next placement already sees
  // it. With counts 2, 1, 1 a new room goes to loop 1 and they become 2, 2, 1.
  directory[uid] = Placed{i, serial};
  ++placedOnLoop[static_cast<size_t>(i)];
  RelayLoop* loop = loops[static_cast<size_t>(i)].get();
  // The room's frame totals come from its loop; the clock's callback is called there.
  auto r = std::make_unique<RelayRoom>(uid, info, std::move(slots), settings, Now(), [this, loop, uid](int32_t sent) {
    if (events != nullptr) AtHome(*loop, [this, uid, sent] { events->OnFramesSent(uid, sent); });
  });
  if (loops.size() > 1) {
    Log::InfoAt(kLog, 0, "room {} opened: {} slots, stage {}, loop {}", uid, n, info.stageid(), i);
  } else {
    Log::InfoAt(kLog, 0, "room {} opened: {} slots, stage {}", uid, n, info.stageid());
  }
  // The room is moved into the lambda and on to the loop, which owns it from then on; this side
  // keeps only the directory entry.
  OnLoop(i, [loop, serial, r = std::move(r)]() mutable { loop->AddRoom(std::move(r), serial); });
}

// Opens a room whose uid and tokens the caller has already chosen. Call it on the relay's context:
// it answers directly and reads the directory without posting. Nothing is placed unless every slot
// passes.
bool RelayServer::OpenPlacedRoom(const jproto::JoinResponseOperate& slots, const jproto::RoomInfoNotify& room) {
  const int n = slots.datas_size();
  const uint32_t uid = n > 0 ? slots.datas(0).roomuid() : 0;
  std::string why;
  if (stopped) why = "stopping";
  else if (draining) why = "draining";
  else if (n < 1 || n > kMaxRoomSlots) why = fmt::format("{} slots", n);
  else if (uid == 0 || directory.count(uid) != 0) why = fmt::format("uid {} is not free", uid);
  std::vector<int32_t> tokens;
  std::vector<std::string> playerUids;
  std::set<int32_t> used;
  for (int i = 0; why.empty() && i < n; ++i) {
    const auto& d = slots.datas(i);
    // Slot i must carry index i, because the token's place in the list becomes the slot number in
    // the room.
    if (d.roomuid() != uid || d.playeridx() != static_cast<uint32_t>(i) || d.token() == 0 ||
        !used.insert(d.token()).second) {
      why = "slots out of order, or a token zero or twice";
    }
    tokens.push_back(d.token());
    playerUids.push_back(d.playeruid());
  }
  if (!why.empty()) {
    Log::ErrorAt(kLog, 0, "room {} not opened: {}", uid, why);
    return false;
  }
  AddRoom(uid, room, std::move(tokens), playerUids);
  return true;
}

void RelayServer::CloseAllRooms(std::string_view why) {
  // Forgotten here at once (the count drops now, and nothing is reported of them); each loop
  // closes its own.
  directory.clear();
  // Zeroed together with the directory: a report from one of these rooms finds no entry and
  // returns before it could take a count below zero.
  std::fill(placedOnLoop.begin(), placedOnLoop.end(), 0);
  // An own copy, since the view's text may be gone when a posted close runs.
  const std::string reason(why);
  for (size_t i = 0; i < loops.size(); ++i) {
    OnLoop(static_cast<int>(i), [l = loops[i].get(), reason] { l->CloseAll(reason); });
  }
}

void RelayServer::DestroyRoom(const jproto::RoomDestroyOperate& op) {
  const uint32_t uid = op.roomuid();
  asio::post(relayCtx, [this, uid] {
    auto it = directory.find(uid);
    if (it == directory.end()) {
      Log::DebugAt(kLog, 0, "end of room {} asked, but it is closed already", uid);
      return;
    }
    // The directory entry stays: the room still lingers on its loop, and RoomFinished removes it
    // afterwards.
    const int i = it->second.loop;
    OnLoop(i, [l = loops[static_cast<size_t>(i)].get(), uid] { l->EndRoom(uid); });
  });
}

// Adds up counters the loops may be changing meanwhile, so the sum is not a snapshot of one
// moment.
int64_t RelayServer::LateFrames() const {
  int64_t n = 0;
  for (const auto& l : loops) n += l->LateFrames();
  return n;
}

// Looks in loop 0 only; a room placed on another loop gives null here.
const RelayRoom* RelayServer::FindRoom(uint32_t uid) const { return loops.front()->FindRoom(uid); }

// The record's files of a room are written where the room runs, after its frames; a room
// closed already has its record finished here.
void RelayServer::RecordResult(uint32_t roomUid, const std::string& resultJson) {
  if (recorder == nullptr) return;
  asio::post(relayCtx, [this, roomUid, resultJson] {
    auto it = directory.find(roomUid);
    // The lookup waits until the posted call runs, so it goes by where the room is then, not when
    // the result came in.
    OnLoop(it == directory.end() ? 0 : it->second.loop,
           [this, roomUid, resultJson] { recorder->WriteResult(roomUid, resultJson); });
  });
}

void RelayServer::RecordDigests(uint32_t roomUid, const std::string& digestsText) {
  if (recorder == nullptr) return;
  asio::post(relayCtx, [this, roomUid, digestsText] {
    auto it = directory.find(roomUid);
    // Takes the same route as the result, so with the room still open both are written on its
    // loop.
    OnLoop(it == directory.end() ? 0 : it->second.loop,
           [this, roomUid, digestsText] { recorder->WriteDigests(roomUid, digestsText); });
  });
}
