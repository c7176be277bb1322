/*
 * A locked map from room uid to route, whose lookups hand out copies, so a caller may use a result
 * after the lock is released.
 */
#include "server/front/RoomDirectory.h"

std::optional<uint32_t> RoomDirectory::Allocate(const Route& shard) {
  std::lock_guard lock(mu_);
  // next_ is 64-bit so that it can pass the last uid: 0xffffffff is handed out, next_ becomes
  // 0x100000000, and later calls get nullopt.
  if (next_ > 0xffffffffULL) return std::nullopt;
  const auto uid = static_cast<uint32_t>(next_++);
  rooms_[uid] = shard;
  return uid;
}

std::optional<RoomDirectory::Route> RoomDirectory::Find(uint32_t uid) const {
  std::lock_guard lock(mu_);
  auto it = rooms_.find(uid);
  if (it == rooms_.end()) return std::nullopt;
  return it->second;
}

void RoomDirectory::Remove(uint32_t uid) {
  std::lock_guard lock(mu_);
  // next_ is untouched, so the uid does not come back.
  rooms_.erase(uid);
}

std::vector<uint32_t> RoomDirectory::RoomsOf(const std::string& shardId) const {
  std::lock_guard lock(mu_);
  std::vector<uint32_t> out;
  for (const auto& [uid, r] : rooms_)
    if (r.shardId == shardId) out.push_back(uid);
  return out;
}

size_t RoomDirectory::Size() const {
  std::lock_guard lock(mu_);
  return rooms_.size();
}

std::map<uint32_t, std::string> RoomDirectory::Snapshot() const {
  std::lock_guard lock(mu_);
  std::map<uint32_t, std::string> out;
  for (const auto& [uid, r] : rooms_) out[uid] = r.shardId;
  return out;
}
