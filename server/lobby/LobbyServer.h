#pragma once
// The lobby: accepts lobby connections and answers the seven client requests — heartbeat,
// login, account creation, room join, chat, battle report, world digest — on the lobby
// context. Accounts
// live in the IAccountStore (its own thread), hashes are made on the PasswordHasher pool;
// both hand their answers back by posting to the lobby context. Rooms are formed by the
// Matchmaker and opened on the relay through IRelayControl; the relay reports back through
// IRelayEvents. Every deadline reads the injected clock and is checked by Tick, so a test
// moves the clock and calls Tick instead of waiting.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include "server/common/IRelayControl.h"
#include "server/common/IRelayEvents.h"
#include "server/common/LimitedAcceptor.h"
#include "server/common/ServerConfig.h"
#include "server/lobby/ChatRouter.h"
#include "server/lobby/Matchmaker.h"
#include "server/lobby/Room.h"

class IAccountStore;
struct LoginAttempt;
class LobbyConnection;
class PasswordHasher;
struct Account;

class LobbyServer : public IRelayEvents {
 public:
  struct Clocks {
    std::function<int64_t()> nowMs;      // steady milliseconds
    std::function<uint32_t()> unixTime;  // wall clock seconds, for HeartNotify and the database
  };
  struct Stats {
    int connections = 0;
    int loggedIn = 0;
    int queued = 0;
    int rooms = 0;
  };

  LobbyServer(asio::io_context& ctx, const ServerConfig& config, IAccountStore& store, PasswordHasher& hasher,
              Clocks clocks);
  ~LobbyServer() override;
  LobbyServer(const LobbyServer&) = delete;
  LobbyServer& operator=(const LobbyServer&) = delete;

  // The relay to open rooms on; set before the first room forms.
  void SetRelay(IRelayControl* relay) { relay_ = relay; }
  // Binds bind:lobby.port (0: a free port) and starts accepting. Throws std::system_error.
  uint16_t Listen();
  // Stops accepting, sends KickOutNotify to everyone logged in, lets the writes drain for at
  // most lobby.shutdown_flush_ms, closes every connection, then calls `done` (lobby context).
  void Shutdown(std::function<void()> done);

  // Lobby context only from here on.
  void Tick();
  Stats GetStats() const;
  // The lobby's invariants, for tests and the fuzzer: empty while they hold, else the first
  // one broken. At most one session per account and per name, every session in the online
  // map, no room with more members than slots, no negative count; `settled` (nothing left
  // to run): every login answered.
  std::string Audit(bool settled) const;
  int PendingLogins() const { return pendingLogins_; }
  int64_t NowMs() const { return clocks_.nowMs(); }

  void OnPacket(const std::shared_ptr<LobbyConnection>& c, int32_t type, const std::string& data);
  // How a failed login names its name in the log: a short hash, never the text.
  static std::string NameTag(const std::string& name);
  void OnClosed(LobbyConnection& c);

  void OnSlotAdmitted(uint32_t roomUid, int32_t slot) override;
  void OnSlotLost(const jproto::BattleLostConnOperate& op) override;
  void OnRelayTimeOut(const jproto::RelayTimeOutOperate& op) override;
  void OnFramesSent(uint32_t roomUid, int32_t framesSent) override;

 private:
  struct FailureRecord {
    std::deque<int64_t> times;
    int64_t lockedUntil = 0;
  };

  void ScheduleTick();
  bool AdmitAddress(const asio::ip::address& remote);
  bool EvictOldestUnauthenticated();
  void HandleLogin(const std::shared_ptr<LobbyConnection>& c, std::string name, std::string pwd, bool create);
  void StepLogin(const std::shared_ptr<LoginAttempt>& attempt);
  void LoginSucceeded(const LoginAttempt& at, bool created);
  void LoginFailed(const LoginAttempt& at, int result, const char* why, bool countFailure);
  void EndAttempt(const LoginAttempt& at);
  static bool Locked(const FailureRecord* f, int64_t now);
  bool CountFailure(FailureRecord& f, int64_t now, int limit);
  // True (and counted) when `remote` may make another account now.
  bool TakeCreation(const asio::ip::address& remote, uint64_t connId);

  void Logout(LobbyConnection& c, const char* reason);
  void HandleJoin(LobbyConnection& c);
  void LeaveRoom(LobbyConnection& c);
  void ReleaseRoom(Room& room, const char* why);
  bool KeepRoomPlace(LobbyConnection& c);
  void FormRooms();
  void OpenRoom(std::vector<Matchmaker::Waiter> group);
  void RoomOpened(uint64_t serial, const jproto::JoinResponseOperate& resp);
  void HandleChat(LobbyConnection& c, const jproto::ChatRequest& req);
  void HandleReport(LobbyConnection& c, const jproto::BattleEventReportRequest& req);
  void HandleDigest(LobbyConnection& c, const jproto::WorldDigestReportRequest& req);
  void RefuseDigest(LobbyConnection& c, const std::string& why);
  // Compares the room's digests: each slot marked out of sync is logged and told.
  void CompareDigests(Room& room);
  // The digests file of the room's match record.
  void RecordDigests(const Room& room);
  void CheckRoomEnd(Room& room);
  void EndRoom(Room& room, BattleReferee::End why);
  Room* RoomByUid(uint32_t uid);
  LobbyConnection* Conn(uint64_t id);
  // Runs `fn` on the lobby context later, unless the server is gone by then.
  void PostBack(std::function<void()> fn);

  asio::io_context& ctx_;
  const ServerConfig config_;
  IAccountStore& store_;
  PasswordHasher& hasher_;
  Clocks clocks_;
  IRelayControl* relay_ = nullptr;
  LimitedAcceptor acceptor_;
  asio::steady_timer tickTimer_;
  asio::steady_timer shutdownTimer_;
  Matchmaker matchmaker_;
  ChatRouter chat_;
  std::map<uint64_t, std::shared_ptr<LobbyConnection>> conns_;
  std::map<int64_t, uint64_t> online_;  // account id -> connection id
  std::map<std::pair<std::string, asio::ip::address>, FailureRecord> failures_;
  std::map<asio::ip::address, FailureRecord> addressFailures_;
  std::map<asio::ip::address, int> pendingByAddress_;
  std::map<asio::ip::address, std::deque<int64_t>> creationsByAddress_;
  std::deque<int64_t> creations_;  // every account made in the last minute
  std::map<asio::ip::address, int64_t> creationRefusalLogged_;
  int newNamesPending_ = 0;
  std::map<uint64_t, std::unique_ptr<Room>> rooms_;  // by serial, live and being opened
  std::map<uint32_t, uint64_t> roomsByUid_;
  uint64_t nextConnId_ = 1;
  uint64_t nextRoomSerial_ = 1;
  int pendingLogins_ = 0;
  bool stopping_ = false;
  std::function<void()> shutdownDone_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
