#pragma once
// One client's lobby connection, on the lobby context: reads and cuts packets with a
// FrameCodec, queues framed writes and writes them in order, and carries the session
// state that the lobby keeps for it. It closes once, with a reason, and tells the server.

#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include <asio/ip/tcp.hpp>
#include <google/protobuf/message_lite.h>

#include "net/wire/FrameCodec.h"
#include "server/common/ServerConnection.h"

class LobbyServer;

class LobbyConnection : public ServerConnection, public std::enable_shared_from_this<LobbyConnection> {
 public:
  struct Session {
    bool loggedIn = false;
    bool loginInFlight = false;
    int64_t accountId = 0;
    std::string name;
    uint64_t roomSerial = 0;  // the room this player belongs to (until the next join or logout)
  };

  LobbyConnection(uint64_t id, asio::ip::tcp::socket socket, asio::ip::address remote, LobbyServer& server,
                  int32_t maxPacket, size_t maxUnsent, int64_t nowMs);

  void Start();
  void Send(int32_t type, const google::protobuf::MessageLite& msg, int64_t nowMs);
  // Closes now: one log line with the reason, the socket shut, the server told.
  void Close(std::string_view reason);
  // Closes once everything queued is written (shutdown), or at Close.
  void CloseWhenFlushed(std::string_view reason);

  int64_t LastRecvMs() const { return lastRecvMs_; }
  int64_t LastSendMs() const { return lastSendMs_; }
  size_t Unsent() const { return unsent_; }

  Session session;
  std::set<int32_t> loggedUnknownTypes;
  // Refused world digests: one log line a minute, with the count of those left unlogged.
  int64_t digestRefusalLoggedMs = INT64_MIN / 2;
  int digestRefusalsUnlogged = 0;

 private:
  void ReadMore();
  void WriteMore();

  LobbyServer& server_;
  FrameCodec framer_;
  size_t maxUnsent_;
  char readBuf_[4096];
  std::deque<std::string> writeQueue_;
  std::string writing_;
  bool writeInProgress_ = false;
  size_t unsent_ = 0;
  int64_t lastRecvMs_;
  int64_t lastSendMs_;
  bool closeWhenFlushed_ = false;
  std::string flushReason_;
};
