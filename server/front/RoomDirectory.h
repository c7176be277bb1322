#pragma once
// The front's rooms: the one allocator of room uids (counting up from rooms.first_uid,
// skipping 0, never reusing one while the front lives) and, for each live room, the shard
// that hosts it and that shard's relay address. The lobby context writes it; the router
// reads it from its own thread, so every call takes the lock.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class RoomDirectory {
 public:
  struct Route {
    std::string shardId;
    std::string address;  // host:port of the shard's relay
  };

  explicit RoomDirectory(uint32_t firstUid) : next_(firstUid == 0 ? 1 : firstUid) {}

  // A fresh uid for a room placed on `shard`, or nullopt once every uid has been used.
  std::optional<uint32_t> Allocate(const Route& shard);
  std::optional<Route> Find(uint32_t uid) const;
  void Remove(uint32_t uid);
  // The uids of the live rooms of one shard (in uid order).
  std::vector<uint32_t> RoomsOf(const std::string& shardId) const;
  size_t Size() const;
  // uid -> shard id of every live room, for /status.
  std::map<uint32_t, std::string> Snapshot() const;

 private:
  mutable std::mutex mu_;
  uint64_t next_;
  std::map<uint32_t, Route> rooms_;
};
