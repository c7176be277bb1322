/*
 * Measures running time from a point fixed during static initialisation, and reads wall time from
 * a replaceable source guarded by a mutex.
 */
#include "engine/platform/Clock.h"

#include <memory>
#include <mutex>

namespace {

const std::chrono::steady_clock::time_point processStart = std::chrono::steady_clock::now();

std::mutex sourceLock;
Clock::WallSource wallSource;

}  // namespace

double Clock::RunningTime() {
  std::chrono::duration<double> since = std::chrono::steady_clock::now() - processStart;
  return since.count();
}

uint32_t Clock::UnixTime() {
  std::chrono::system_clock::time_point now;
  {
    std::lock_guard<std::mutex> lock(sourceLock);
    // The source runs under the lock, so it must not call UnixTime or SetWallSource itself.
    now = wallSource ? wallSource() : std::chrono::system_clock::now();
  }
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  if (seconds < 0) return 0;
  return static_cast<uint32_t>(static_cast<uint64_t>(seconds));
}

void Clock::SetWallSource(WallSource source) {
  std::lock_guard<std::mutex> lock(sourceLock);
  wallSource = std::move(source);
}
