/*
 * Keeps waiting players in arrival order and cuts groups off the front when the caller passes in
 * the time and the live room count. Waiters in a returned group have already left the queue, so
 * only the caller still holds them.
 */
#include "server/lobby/Matchmaker.h"

#include <algorithm>

bool Matchmaker::Enqueue(Waiter w) {
  if (Contains(w.connId)) return false;
  queue_.push_back(std::move(w));
  return true;
}

void Matchmaker::Remove(uint64_t connId) {
  queue_.erase(std::remove_if(queue_.begin(), queue_.end(), [&](const Waiter& w) { return w.connId == connId; }),
               queue_.end());
}

bool Matchmaker::Contains(uint64_t connId) const {
  return std::any_of(queue_.begin(), queue_.end(), [&](const Waiter& w) { return w.connId == connId; });
}

std::vector<std::vector<Matchmaker::Waiter>> Matchmaker::TakeDue(int64_t nowMs, int liveRooms) {
  std::vector<std::vector<Waiter>> groups;
  const size_t maxP = static_cast<size_t>(s_.maxPlayers);
  const size_t minP = static_cast<size_t>(s_.minPlayers);
  // Groups cut in this call count as rooms too: with maxRooms 10 and liveRooms 9, one group forms
  // and the rest keep waiting.
  while (!queue_.empty() && liveRooms + static_cast<int>(groups.size()) < s_.maxRooms) {
    bool full = queue_.size() >= maxP;
    bool filled = queue_.size() >= minP && nowMs - queue_.front().sinceMs >= int64_t{s_.fillSeconds} * 1000;
    if (!full && !filled) break;
    size_t n = std::min(queue_.size(), maxP);
    groups.emplace_back(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(n));
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(n));
  }
  return groups;
}

int Matchmaker::NextStage() {
  // Needs at least one configured stage, since the modulo divides by their count.
  int stage = s_.stages[stageCursor_ % s_.stages.size()];
  ++stageCursor_;
  return stage;
}
