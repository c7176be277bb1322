/*
 * Picks a shard in one pass over the table, keeping the best candidate so far; pack mode first
 * scans for a candidate below its limit to decide which way fill is compared.
 */
#include "server/front/ShardPlacer.h"

namespace {

bool Candidate(const ShardPlacer::Shard& s, int64_t nowMs) {
  return s.live && !s.draining && s.capacity > 0 && s.rooms < s.capacity &&
         nowMs - s.reportMs <= ShardPlacer::kStaleMs && s.cpuPermille <= ShardPlacer::kMaxCpuPermille;
}

// rooms/capacity compared without division: a/b < c/d as a*d < c*b.
int CompareFill(const ShardPlacer::Shard& a, const ShardPlacer::Shard& b) {
  // Widened to 64 bits so the products cannot overflow. For 3/10 against 2/5 it compares 15 with
  // 20, so a is emptier.
  const int64_t l = int64_t{a.rooms} * b.capacity, r = int64_t{b.rooms} * a.capacity;
  return l < r ? -1 : (l > r ? 1 : 0);
}

// With capacity 10, 8 rooms pass (80 < 90) and 9 do not.
bool UnderPackLimit(const ShardPlacer::Shard& s) { return int64_t{s.rooms} * 10 < int64_t{s.capacity} * 9; }

// True when `a` wins a tie against `b`.
bool TieWins(const ShardPlacer::Shard& a, const ShardPlacer::Shard& b) {
  if (a.cpuPermille != b.cpuPermille) return a.cpuPermille < b.cpuPermille;
  return a.id < b.id;
}

}  // namespace

int ShardPlacer::Pick(const std::vector<Shard>& shards, int64_t nowMs, Mode mode) {
  bool anyUnderPack = false;
  if (mode == Mode::Pack) {
    for (const auto& s : shards) anyUnderPack = anyUnderPack || (Candidate(s, nowMs) && UnderPackLimit(s));
  }
  const bool fullestFirst = mode == Mode::Pack && anyUnderPack;
  int best = -1;
  for (int i = 0; i < static_cast<int>(shards.size()); ++i) {
    const Shard& s = shards[static_cast<size_t>(i)];
    if (!Candidate(s, nowMs) || (fullestFirst && !UnderPackLimit(s))) continue;
    if (best < 0) {
      best = i;
      continue;
    }
    const Shard& b = shards[static_cast<size_t>(best)];
    int c = CompareFill(s, b);
    // Flipping the sign makes the fuller shard win; ties stay 0.
    if (fullestFirst) c = -c;
    if (c < 0 || (c == 0 && TieWins(s, b))) best = i;
  }
  return best;
}
