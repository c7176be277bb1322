#pragma once
// Where a new room goes, from the shards' last load reports. Pure: the table and the time in,
// a shard out, so the rules can be checked on tables alone.
//  - Only live, non-draining shards with a report at most 2 s old, CPU at most 80 % and room
//    to spare are candidates.
//  - spread: the lowest rooms/capacity; pack: the fullest under 90 % (so that empty shards
//    can be scaled away), and the emptiest when every one is at 90 % or above.
//  - Ties go to the lower CPU, then to the lower id.
#include <cstdint>
#include <string>
#include <vector>

class ShardPlacer {
 public:
  enum class Mode { Spread, Pack };
  struct Shard {
    std::string id;
    bool live = true;
    bool draining = false;
    int rooms = 0;
    int capacity = 0;
    int cpuPermille = 0;
    int64_t reportMs = 0;  // when its last load report arrived
  };

  static constexpr int64_t kStaleMs = 2000;
  static constexpr int kMaxCpuPermille = 800;

  static Mode ModeNamed(const std::string& name) { return name == "pack" ? Mode::Pack : Mode::Spread; }

  // The index in `shards` of the shard to take the room, or -1 when none may.
  static int Pick(const std::vector<Shard>& shards, int64_t nowMs, Mode mode);
};
