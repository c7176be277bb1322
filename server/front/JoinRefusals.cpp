/*
 * Keeps a sliding window of refusal times per address: Count fills it and sets the bar, Barred
 * asks about the bar, and Prune drops records that hold neither.
 */
#include "server/front/JoinRefusals.h"

#include "base/Log.h"

bool JoinRefusals::Count(const asio::ip::address& a, int64_t nowMs) {
  Record& r = records_[a];
  while (!r.times.empty() && nowMs - r.times.front() >= kWindowMs) r.times.pop_front();
  r.times.push_back(nowMs);
  // With a limit of 20, the 20th time in the window sets the bar; refusals during a bar are kept
  // but do not lengthen it.
  if (static_cast<int>(r.times.size()) < perMinuteBar_ || r.barredUntil > nowMs) return false;
  r.barredUntil = nowMs + kBarMs;
  r.times.clear();
  return true;
}

bool JoinRefusals::Barred(const asio::ip::address& a, int64_t nowMs, const char* log) {
  // Uses find, not operator[], so asking creates no record.
  auto it = records_.find(a);
  if (it == records_.end() || it->second.barredUntil <= nowMs) return false;
  Record& r = it->second;
  if (r.lastLogMs < 0 || nowMs - r.lastLogMs >= kLogEveryMs) {
    r.lastLogMs = nowMs;
    Log::WarnAt(log, 0, "connection from {} refused: address barred after repeated bad joins", a.to_string());
  }
  return true;
}

void JoinRefusals::Prune(int64_t nowMs) {
  for (auto it = records_.begin(); it != records_.end();) {
    auto& r = it->second;
    while (!r.times.empty() && nowMs - r.times.front() >= kWindowMs) r.times.pop_front();
    if (r.times.empty() && r.barredUntil <= nowMs) it = records_.erase(it);
    else ++it;
  }
}
