#pragma once
// The relay: accepts relay connections, admits them to rooms by their join block and runs
// every room's frame clock, all on the relay context (one thread). The lobby drives it
// through IRelayControl and hears from it through IRelayEvents, calls that could be messages:
// the relay runs OpenRoom's answers and every event on its own context, and knows nothing of
// the lobby's (app/RelayLobbyLink carries them across).
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <vector>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include "server/common/AddressLimits.h"
#include "server/common/IRelayControl.h"
#include "server/common/IRelayEvents.h"
#include "server/common/RelaySettings.h"

class MatchRecorder;
class RelayConnection;
class RelayRoom;

class RelayServer : public IRelayControl {
 public:
  // `events` and `recorder` may be null; `events` is called on the relay context. `nowMs` is a steady clock in
  // milliseconds; every deadline of the relay reads it, so a test can move time by hand and call Tick.
  RelayServer(asio::io_context& relayCtx, RelaySettings settings, IRelayEvents* events, MatchRecorder* recorder,
              std::function<int64_t()> nowMs);
  // Destroy only once the relay context runs no more of its handlers.
  ~RelayServer() override;
  RelayServer(const RelayServer&) = delete;
  RelayServer& operator=(const RelayServer&) = delete;

  // Binds settings.bind:settings.port (0: a free port) and starts accepting on the relay
  // context. Returns the port; throws std::system_error when the address cannot be bound.
  uint16_t Listen();
  // Stops accepting and closes every connection and room (posted to the relay context).
  void Stop();

  void OpenRoom(const jproto::JoinRequestOperate& req, const jproto::RoomInfoNotify& room,
                std::function<void(const jproto::JoinResponseOperate&)> done) override;
  void DestroyRoom(const jproto::RoomDestroyOperate& op) override;
  void RecordResult(uint32_t roomUid, const std::string& resultJson) override;
  void RecordDigests(uint32_t roomUid, const std::string& digestsText) override;

  // Relay context only from here on.

  // A shard's open: the front chose the uid and the tokens (one JoinData per slot, in slot
  // order). False when the room cannot be opened here (the uid is live, no slots, stopping,
  // draining).
  bool OpenPlacedRoom(const jproto::JoinResponseOperate& slots, const jproto::RoomInfoNotify& room);
  // Ends every room at once (their players see their connection close), without reports:
  // the front that placed them is gone.
  void CloseAllRooms(std::string_view why);
  // Told of every room the relay closes and forgets, unless it reported it as timed out.
  void SetRoomClosedHook(std::function<void(uint32_t)> hook) { roomClosed = std::move(hook); }
  // No new rooms from now on; the live ones run to their end.
  void SetDraining() { draining = true; }
  bool Draining() const { return draining; }
  int RoomCount() const { return static_cast<int>(rooms.size()); }
  int ConnectionCount() const { return connections; }
  // Frames sent late in all rooms since the start, closed ones included.
  int64_t LateFrames() const;
  // True when `a` is a router whose connections start with a PROXY v2 header.
  bool TrustedRouter(const asio::ip::address& a) const;

  // Runs every deadline passed by now: frames due, join time-outs, rooms that end. The
  // relay's own timer calls it; tests call it right after moving their clock.
  void Tick();
  int64_t Now() const { return nowMs(); }
  const RelaySettings& Settings() const { return settings; }
  // The live room of that uid, or null (for status and tests).
  const RelayRoom* FindRoom(uint32_t uid) const;

  // For RelayConnection. Join admits `c` to the room whose token it holds, or refuses it;
  // true when admitted (and still open).
  bool Join(const std::shared_ptr<RelayConnection>& c, uint32_t roomUid, int32_t token);
  // Closes `c` with one line and counts the refusal against its address.
  void Refuse(RelayConnection& c, std::string_view reason);
  void OnClosed(RelayConnection& c);

 private:
  struct AddressRecord {
    std::deque<int64_t> refusals;  // within the last minute
    int64_t barredUntil = 0;
    int64_t lastBarLogMs = -1;
  };

  void Accept();
  void OnAccepted(const asio::error_code& ec, asio::ip::tcp::socket socket);
  void ScheduleTick();
  void OpenRoomNow(const jproto::JoinRequestOperate& req, const jproto::RoomInfoNotify& room,
                   const std::function<void(const jproto::JoinResponseOperate&)>& done);
  void AddRoom(uint32_t uid, const jproto::RoomInfoNotify& room, std::vector<int32_t> tokens,
               const std::vector<std::string>& playerUids);
  uint32_t PickRoomUid();
  // Closes and forgets a room; `timedOut` reports it to the lobby as ended without results.
  void FinishRoom(uint32_t uid, std::string_view why, bool timedOut);
  void PruneAddresses(int64_t now);

  asio::io_context& relayCtx;
  const RelaySettings settings;
  IRelayEvents* const events;
  MatchRecorder* const recorder;
  const std::function<int64_t()> nowMs;

  asio::ip::tcp::acceptor acceptor;
  asio::steady_timer tickTimer;
  asio::steady_timer acceptRetry;
  AddressLimits limits;
  bool stopped = false;
  bool draining = false;
  std::function<void(uint32_t)> roomClosed;
  int connections = 0;
  int64_t lateFramesClosed = 0;
  // Addresses and networks ("10.0.0.0/8"); IPv4 ones also match their IPv6-mapped form.
  std::vector<std::pair<asio::ip::address, int>> trustedRouters;

  uint64_t nextConnId = 1;
  uint32_t nextRoomUid;
  std::map<uint64_t, std::shared_ptr<RelayConnection>> awaitingJoin;
  std::map<uint32_t, std::unique_ptr<RelayRoom>> rooms;
  std::map<asio::ip::address, AddressRecord> addresses;
  int64_t lastPruneMs = 0;
};
