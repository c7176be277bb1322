#pragma once
// Keeps the last matches under one folder so that `boxparty replay` can replay any of them:
// <uid>.room.json (the room description, RoomInfoNotify fields only), <uid>.frames (the frames
// as sent, back to back), <uid>.result.json (what the lobby reports at the end) and
// <uid>.digests (the world digests the clients reported, as the lobby hands them). Each file
// is written whole to a temporary name, flushed to the disk, renamed and the folder flushed,
// mode 0600, so a written record survives a crash. When a match is added beyond
// the limit, the oldest match's files go. Thread-safe.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "net/wire/proto/RoomDataType.pb.h"

class MatchRecorder {
 public:
  static constexpr size_t kKeep = 200;

  // Creates the folder (0700) when missing and takes the matches already in it, oldest first.
  explicit MatchRecorder(std::string matchesDir, size_t keep = kKeep);

  // Starts the record of a match. A uid recorded before (by an earlier run) loses its old
  // files first, so a new room never pairs with an old result.
  bool WriteRoom(uint32_t uid, const jproto::RoomInfoNotify& room);
  bool WriteFrames(uint32_t uid, const std::vector<uint8_t>& frames);
  bool WriteResult(uint32_t uid, const std::string& resultJson);
  bool WriteDigests(uint32_t uid, const std::string& digestsText);

  std::string PathOf(uint32_t uid, const char* suffix) const;
  // The highest uid recorded in the folder at start (0: none), so a new run numbers past it.
  uint32_t HighestOnDisk() const { return highestOnDisk; }

 private:
  // One log line and false when the file cannot be written.
  bool WriteFile(const std::string& path, const void* data, size_t size);
  void RemoveMatch(uint32_t uid);

  const std::string dir;
  const size_t keep;
  std::mutex lock;
  std::deque<uint32_t> order;  // oldest first
  uint32_t highestOnDisk = 0;
};
