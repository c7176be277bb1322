#pragma once
// Gives SDL's touch fingers (a device id and a finger id, both 64-bit and arbitrary) the
// small finger ids game code expects. The mouse is finger 0, so fingers get 1, 2, ...; an
// id is handed out again once its finger has lifted, lowest first, as on a phone.
#include <cstdint>
#include <map>
#include <optional>
#include <utility>

class FingerIds {
 public:
  // The id of a finger that just touched down (a finger already down keeps its id).
  int Acquire(int64_t device, int64_t finger);
  // The id of a finger that is down, or nothing for one we never saw go down.
  std::optional<int> Find(int64_t device, int64_t finger) const;
  // Forgets a finger that lifted; returns the id it had.
  std::optional<int> Release(int64_t device, int64_t finger);
  void Clear() { ids.clear(); }

 private:
  std::map<std::pair<int64_t, int64_t>, int> ids;
};
