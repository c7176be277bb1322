#pragma once
// The one FIFO queue of players waiting for a room. A room forms as soon as max_players
// wait, or fill_seconds after the oldest waiter joined with however many wait (at least
// min_players), as long as fewer than max_rooms rooms are live; slots follow queue order.
// Lobby context only.

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "server/common/ServerConfig.h"

class Matchmaker {
 public:
  struct Waiter {
    uint64_t connId = 0;
    int64_t accountId = 0;
    std::string name;
    int64_t sinceMs = 0;
  };

  explicit Matchmaker(const RoomSettings& settings) : s_(settings) {}

  // False when that connection already waits (nothing changes).
  bool Enqueue(Waiter w);
  void Remove(uint64_t connId);
  bool Contains(uint64_t connId) const;
  size_t Size() const { return queue_.size(); }

  // The groups that form now, each in slot order, given `liveRooms` rooms already open.
  std::vector<std::vector<Waiter>> TakeDue(int64_t nowMs, int liveRooms);
  // Round-robin over the configured stages.
  int NextStage();

 private:
  RoomSettings s_;
  std::deque<Waiter> queue_;
  size_t stageCursor_ = 0;
};
