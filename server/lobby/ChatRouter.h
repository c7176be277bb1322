#pragma once
// Decides where a chat line goes and whether it goes at all: room chat to the sender's room
// (or back to the sender without one), world chat to everyone logged in; other types, empty
// or oversized lines are dropped. Limits: senderLines per senderWindowSeconds per account,
// a token bucket per room (roomPerSecond, burst roomBurst) and one for world chat over the
// whole server (worldPerSecond, burst worldBurst). A burst of drops is logged
// once. Lobby context only.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>

#include "net/wire/proto/chatDataType.pb.h"
#include "server/common/ServerConfig.h"

class ChatRouter {
 public:
  enum class Audience { Drop, Sender, Room, World };

  ChatRouter(const ChatSettings& settings, std::function<int64_t()> nowMs);

  // `roomKey` 0: the sender is in no room.
  Audience Route(uint64_t connId, int64_t accountId, uint64_t roomKey, const jproto::ChatRequest& req);
  // Drops the state of senders and rooms that have been quiet for a while.
  void Purge();

 private:
  struct Sender {
    std::deque<int64_t> times;
    bool dropping = false;
  };
  struct Bucket {
    double tokens = 0;
    int64_t lastMs = 0;
    bool dropping = false;
  };

  ChatSettings s_;
  std::function<int64_t()> nowMs_;
  std::map<int64_t, Sender> senders_;
  std::map<uint64_t, Bucket> rooms_;
  Bucket world_;  // world chat over the whole server
  bool worldStarted_ = false;
};
