/*
 * Passes a chat line through the type and size checks, the sender's sliding window and the room or
 * world bucket, and returns the audience; delivery is left to the caller. A line enters the
 * sender's window only after it has passed everything, so dropped lines use up none of the
 * sender's allowance. Sender and room entries appear on first use, and Purge removes them once a
 * new entry would allow no more than the old one.
 */
#include "server/lobby/ChatRouter.h"

#include <algorithm>

#include "base/Log.h"

namespace {
constexpr const char* kComp = "chat";
}

ChatRouter::ChatRouter(const ChatSettings& settings, std::function<int64_t()> nowMs)
    : s_(settings), nowMs_(std::move(nowMs)) {}

ChatRouter::Audience ChatRouter::Route(uint64_t connId, int64_t accountId, uint64_t roomKey,
                                       const jproto::ChatRequest& req) {
  const int type = req.chattype();
  if (type != jproto::WORLD && type != jproto::ROOM) {
    Log::InfoAt(kComp, connId, "dropped: chat type {}", type);
    return Audience::Drop;
  }
  if (req.msg().empty() || req.msg().size() > static_cast<size_t>(s_.maxBytes)) {
    Log::InfoAt(kComp, connId, "dropped: line of {} bytes (1..{})", req.msg().size(), s_.maxBytes);
    return Audience::Drop;
  }
  const int64_t now = nowMs_();
  Sender& sender = senders_[accountId];
  const int64_t window = int64_t{s_.senderWindowSeconds} * 1000;
  while (!sender.times.empty() && now - sender.times.front() >= window) sender.times.pop_front();
  // Tested before the buckets, so an account over its own limit takes no tokens from the room or
  // from world chat.
  if (sender.times.size() >= static_cast<size_t>(s_.senderLines)) {
    if (!sender.dropping)
      Log::InfoAt(kComp, connId, "dropping: more than {} lines in {} s", s_.senderLines, s_.senderWindowSeconds);
    sender.dropping = true;
    return Audience::Drop;
  }
  // A token bucket: false (logged once per burst of drops) when it is empty.
  auto take = [&](Bucket& b, bool fresh, int perSecond, int burst, const char* what) {
    if (fresh) {
      b.tokens = burst;
      b.lastMs = now;
    }
    // lastMs moves on even when the line is dropped, so fractions must be kept: at 2 lines per
    // second, 250 ms adds 0.5 token.
    b.tokens = std::min<double>(burst, b.tokens + double(now - b.lastMs) * perSecond / 1000.0);
    b.lastMs = now;
    if (b.tokens < 1.0) {
      if (!b.dropping) Log::InfoAt(kComp, connId, "dropping: {} over {} lines per second", what, perSecond);
      b.dropping = true;
      return false;
    }
    b.tokens -= 1.0;
    b.dropping = false;
    return true;
  };
  // A room line from a sender without a room takes no token; only the sender's window limits it.
  if (type == jproto::ROOM && roomKey != 0) {
    auto [it, fresh] = rooms_.try_emplace(roomKey);
    if (!take(it->second, fresh, s_.roomPerSecond, s_.roomBurst, "room")) return Audience::Drop;
  }
  if (type == jproto::WORLD) {
    if (!take(world_, !worldStarted_, s_.worldPerSecond, s_.worldBurst, "world chat")) return Audience::Drop;
    worldStarted_ = true;
  }
  sender.times.push_back(now);
  sender.dropping = false;
  Log::DebugAt(kComp, connId, "{} {}", type == jproto::ROOM ? "room" : "world", Log::Quote(req.msg()));
  if (type == jproto::WORLD) return Audience::World;
  return roomKey != 0 ? Audience::Room : Audience::Sender;
}

void ChatRouter::Purge() {
  const int64_t now = nowMs_();
  const int64_t window = int64_t{s_.senderWindowSeconds} * 1000;
  for (auto it = senders_.begin(); it != senders_.end();) {
    if (it->second.times.empty() || now - it->second.times.back() >= window) it = senders_.erase(it);
    else ++it;
  }
  // The time an empty bucket needs to fill, plus a second that covers the integer division: burst
  // 5 at 2 per second gives 3500 ms. By then a new, full bucket equals the old one.
  const int64_t refill = int64_t{s_.roomBurst} * 1000 / s_.roomPerSecond + 1000;
  for (auto it = rooms_.begin(); it != rooms_.end();) {
    if (now - it->second.lastMs >= refill) it = rooms_.erase(it);
    else ++it;
  }
}
