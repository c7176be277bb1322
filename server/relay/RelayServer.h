#pragma once
// The relay: accepts relay connections, admits them to rooms by their join block and runs the
// rooms' frame clocks. Its own context (the relay context) accepts, reads join blocks, keeps
// the refusals per address and the directory of live rooms, and takes the lobby's or the
// control link's calls; the rooms run on settings.threads event loops (RelayLoop), loop 0 on
// the relay context itself and every other one on a thread of its own, each with its own frame
// clock. A new room goes to the loop with the fewest rooms; a connection whose join block names
// a room on another loop is handed to that loop before it gets its slot byte. With one loop
// everything happens on the relay context, in the order it always did.
//
// The lobby drives it through IRelayControl and hears from it through IRelayEvents, calls that
// could be messages: the relay runs OpenRoom's answers and every event on the relay context
// (a loop's reports are posted there), and knows nothing of the lobby's (app/RelayLobbyLink
// carries them across).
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
class RelayLoop;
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

  // Binds settings.bind:settings.port (0: a free port), starts the loops' threads and starts
  // accepting on the relay context. Returns the port; throws std::system_error when the
  // address cannot be bound.
  uint16_t Listen();
  // Stops accepting and closes every connection and room (posted to the relay context).
  void Stop();
  // After Stop, once the relay context has stopped: lets the loops with threads of their own
  // run what was posted to them (at most a second each), then stops and joins them. The
  // destructor does it too; call it before anything with handlers on a loop goes away.
  void StopLoops();

  // The event loops (the first is the relay context), for health checks; any thread.
  int LoopCount() const { return static_cast<int>(loops.size()); }
  asio::io_context& LoopContext(int i);
  // Live rooms on each loop, and the CPU time of each loop's thread so far (ns).
  std::vector<int> LoopRooms() const;
  std::vector<int64_t> LoopCpuNs() const;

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
  // Live rooms (on every loop): the ones placed and not yet reported closed.
  int RoomCount() const { return static_cast<int>(directory.size()); }
  int ConnectionCount() const { return connections; }
  // Frames sent late in all rooms since the start, closed ones included (any thread).
  int64_t LateFrames() const;
  // True when `a` is a router whose connections start with a PROXY v2 header (any thread).
  bool TrustedRouter(const asio::ip::address& a) const;

  // Runs every deadline passed by now: join time-outs, and frames due and rooms that end on
  // loop 0 (every room, with one loop). The relay's own timers call it; tests call it right
  // after moving their clock. Any other loop ticks on its own.
  void Tick();
  int64_t Now() const { return nowMs(); }
  const RelaySettings& Settings() const { return settings; }
  // The live room of that uid on loop 0, or null (for tests: with one loop, every room).
  const RelayRoom* FindRoom(uint32_t uid) const;

  // For RelayConnection. Join hands `c` to the loop of the room named in its join block, which
  // admits it (with `early`, the bytes that followed the block) or refuses it; an unknown room
  // is refused here. Reading goes on where the room is.
  void Join(const std::shared_ptr<RelayConnection>& c, uint32_t roomUid, int32_t token, std::vector<uint8_t> early);
  // Closes `c` with one line and counts the refusal against its address.
  void Refuse(RelayConnection& c, std::string_view reason);
  void OnClosed(RelayConnection& c);

  // For RelayLoop: runs `fn` on the relay context (at once when called from loop 0).
  void AtHome(const RelayLoop& from, std::function<void()> fn);
  // Relay context: a refused join from `player`; a connection from `remote` handed to a loop
  // has closed; a room a loop placed under `serial` has closed and been forgotten there.
  void CountRefusal(const asio::ip::address& player);
  void ConnectionGone(const asio::ip::address& remote);
  void RoomFinished(uint32_t uid, uint64_t serial, bool timedOut);
  IRelayEvents* Events() const { return events; }
  MatchRecorder* Recorder() const { return recorder; }

 private:
  struct AddressRecord {
    std::deque<int64_t> refusals;  // within the last minute
    int64_t barredUntil = 0;
    int64_t lastBarLogMs = -1;
  };

  struct Placed {
    int loop = 0;
    uint64_t serial = 0;
  };

  void Accept();
  void OnAccepted(const asio::error_code& ec, asio::ip::tcp::socket socket);
  void ScheduleTick();
  void Housekeeping();
  void OpenRoomNow(const jproto::JoinRequestOperate& req, const jproto::RoomInfoNotify& room,
                   const std::function<void(const jproto::JoinResponseOperate&)>& done);
  void AddRoom(uint32_t uid, const jproto::RoomInfoNotify& room, std::vector<int32_t> tokens,
               const std::vector<std::string>& playerUids);
  uint32_t PickRoomUid();
  // Runs `fn` on loop `i`: at once for loop 0 (the relay context, where this is called),
  // else posted to the loop.
  template <typename Fn>
  void OnLoop(int i, Fn&& fn);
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
  std::atomic<bool> draining{false};
  std::function<void(uint32_t)> roomClosed;
  int connections = 0;
  // Addresses and networks ("10.0.0.0/8"); IPv4 ones also match their IPv6-mapped form.
  std::vector<std::pair<asio::ip::address, int>> trustedRouters;

  uint64_t nextConnId = 1;
  uint32_t nextRoomUid;
  std::map<uint64_t, std::shared_ptr<RelayConnection>> awaitingJoin;
  // Every live room's loop; the loops' room counts as placed from here.
  std::map<uint32_t, Placed> directory;
  std::vector<int> placedOnLoop;
  uint64_t nextSerial = 1;
  std::map<asio::ip::address, AddressRecord> addresses;
  int64_t lastPruneMs = 0;
  // Declared last: a loop's rooms go before anything above that they use.
  std::vector<std::unique_ptr<RelayLoop>> loops;
};
