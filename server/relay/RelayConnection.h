#pragma once
// One relay connection. On the relay context it reads the join block (bounded in size, within
// the join deadline that RelayServer checks); then it belongs to the event loop of its room
// (RelayLoop), where each byte it reads is its slot's latest action byte. Outgoing bytes (the slot byte, frames) queue
// in one buffer; while a write is in flight the next bytes gather behind it, so a connection that is slow to read costs
// one growing buffer, closed at the unsent limit.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <asio/ip/tcp.hpp>

#include "base/Log.h"
#include "server/common/ServerConnection.h"

class RelayLoop;
class RelayServer;
class RelayRoom;

class RelayConnection : public ServerConnection, public std::enable_shared_from_this<RelayConnection> {
 public:
  RelayConnection(RelayServer& server, asio::ip::tcp::socket socket, uint64_t id, asio::ip::address remote,
                  int64_t acceptedMs);

  void Start();
  // Relay context, no read or write in progress: the socket moves to `loop`'s context, and the
  // connection is the loop's from now on. False (and closed) when the socket cannot move.
  bool MoveTo(RelayLoop& loop);
  // On its room's loop, once admitted: takes the bytes that followed the join block, then reads on.
  void Resume(const std::vector<uint8_t>& early);

  int64_t AcceptedMs() const { return acceptedMs; }
  bool IsOpen() const { return !closed_; }
  RelayRoom* Room() const { return room; }
  int Slot() const { return slot; }
  // The player's address: the connection's own, or the one a trusted router's header names.
  const asio::ip::address& Player() const { return player; }

  // Called by the room that admits it, and by the room that lets it go before closing it.
  void AttachRoom(RelayRoom* r, int s);
  void DetachRoom();

  // Queues bytes for the peer; closes the connection when more than the limit is unsent.
  void Send(const uint8_t* data, size_t size);
  size_t Unsent() const { return pending.size() + inFlight.size(); }

  // Closes once (later calls do nothing), logs `reason` in one line and tells the server.
  void Close(std::string_view reason, Log::Level level = Log::Level::Log);

 private:
  void ReadMore();
  void OnRead(const asio::error_code& ec, size_t n);
  // True while the join block is incomplete: reading goes on here.
  bool HandleJoinBytes(const uint8_t* data, size_t size);
  void HandleActionBytes(const uint8_t* data, size_t size);
  void WriteMore();

  RelayServer& server;
  RelayLoop* loop = nullptr;  // set once handed to its room's loop
  const int64_t acceptedMs;

  std::array<uint8_t, 512> readBuf{};
  std::vector<uint8_t> joinBuf;  // the join block so far, at most 4 + its maximum length
  bool expectProxy = false;      // from a trusted router: a PROXY v2 header comes first
  asio::ip::address player;

  RelayRoom* room = nullptr;  // set while admitted; the room detaches before it goes away
  int slot = -1;
  bool joining = true;  // the join block is not complete yet

  int64_t rateWindowStart = 0;
  int rateCount = 0;

  std::vector<uint8_t> pending;   // queued, not handed to the socket yet
  std::vector<uint8_t> inFlight;  // the write in progress
  bool writing = false;
};
