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
    uint64_t roomSerial = 0;    // the room this player belongs to (until the next join or logout)
    int64_t unauthSinceMs = 0;  // not logged in since (the login deadline counts from here)
  };

  LobbyConnection(uint64_t id, asio::ip::tcp::socket socket, asio::ip::address remote, LobbyServer& server,
                  int32_t maxPacket, size_t maxUnsent, int64_t nowMs);

  void Start();
  // A control packet (login results, room and join notices, user data, kick-out, battle end,
  // heartbeats): queued for writing at once, ahead of any chat still waiting.
  void Send(int32_t type, const google::protobuf::MessageLite& msg, int64_t nowMs);
  // A chat line, written at the client's pace (a few lines and a few hundred bytes a second)
  // so that it never holds back a control packet in the client's small reads. Beyond the
  // queue's bound the oldest line goes; drops are logged once a minute with their count.
  void SendChat(const std::string& frame, int64_t nowMs);
  // Writes the chat lines whose turn has come (the lobby's Tick).
  void PumpChat(int64_t nowMs);
  void SetChatPace(int linesPerSecond, int bytesPerSecond, int queueLines);
  // Closes now: one log line with the reason, the socket shut, the server told.
  void Close(std::string_view reason, Log::Level level = Log::Level::Log);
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
  std::deque<std::string> chatQueue_;
  int chatLinesPerSecond_ = 2;
  int chatBytesPerSecond_ = 400;
  size_t chatQueueLines_ = 8;
  double chatLineTokens_ = 2;
  double chatByteTokens_ = 400;
  int64_t chatRefillMs_ = 0;
  int chatDropped_ = 0;  // since the last drop line
  int64_t chatDropLoggedMs_ = INT64_MIN / 2;
  bool closeWhenFlushed_ = false;
  std::string flushReason_;
};
