/*
 * Maps pairs of device and finger to small ids, from touch down (Acquire) through moves (Find) to
 * lift (Release).
 */
#include "engine/sdl/FingerIds.h"

#include <set>

int FingerIds::Acquire(int64_t device, int64_t finger) {
  auto key = std::make_pair(device, finger);
  if (auto found = ids.find(key); found != ids.end()) return found->second;
  // Collects the ids in use to find the lowest free one: with 1 and 3 taken, the new finger gets
  // 2.
  std::set<int> used;
  for (const auto& [k, id] : ids) used.insert(id);
  int id = 1;
  while (used.count(id) != 0) ++id;
  ids[key] = id;
  return id;
}

std::optional<int> FingerIds::Find(int64_t device, int64_t finger) const {
  auto found = ids.find({device, finger});
  if (found == ids.end()) return std::nullopt;
  return found->second;
}

std::optional<int> FingerIds::Release(int64_t device, int64_t finger) {
  auto found = ids.find({device, finger});
  if (found == ids.end()) return std::nullopt;
  int id = found->second;
  ids.erase(found);
  return id;
}
