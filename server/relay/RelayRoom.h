#pragma once
// One room of the relay and its frame clock, on the relay context only. Before the clock
// starts it waits for its slots; once running, frame k is due at start + k/fps seconds
// (absolute deadlines, so a late wake-up sends every missed frame at once and none is
// skipped). Each frame holds every slot's latest action byte; 0x80 stands for a slot with no
// live connection. The frames sent are kept, for late joiners and the match record.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "net/wire/proto/RoomDataType.pb.h"
#include "server/common/RelaySettings.h"

class RelayConnection;

class RelayRoom {
 public:
  static constexpr uint8_t kOutOfPlay = 0x80;

  struct SlotInfo {
    int32_t token = 0;
    std::string playerUid;
  };
  enum class Outcome {
    Running,           // nothing to do for the server
    NoAdmission,       // nobody was admitted in time: end without results
    NoLiveConnection,  // the clock ran with no live connection too long: end without results
    Finished,          // the linger after the battle's end is over: close
  };

  // `framesSent` hears the room's new frame total each time its clock has sent frames.
  RelayRoom(uint32_t uid, jproto::RoomInfoNotify info, std::vector<SlotInfo> slots, const RelaySettings& settings,
            int64_t openedMs, std::function<void(int32_t)> framesSent);
  RelayRoom(const RelayRoom&) = delete;
  RelayRoom& operator=(const RelayRoom&) = delete;

  uint32_t Uid() const { return uid; }
  int PlayerCount() const { return static_cast<int>(slots.size()); }
  const jproto::RoomInfoNotify& Info() const { return info; }
  bool Ended() const { return endedMs >= 0; }
  int32_t FramesSent() const;
  // Frames sent more than one frame period after their time (a late wake-up of the clock).
  int64_t LateFrames() const { return lateFrames; }
  const std::vector<uint8_t>& Frames() const { return frames; }

  // The slot whose token this is, or -1. Every slot's token is compared, each in constant
  // time, so the answer's timing tells nothing about the tokens.
  int SlotForToken(int32_t token) const;
  bool SlotLive(int slot) const;

  // Admits `c` to `slot` (which has no live connection): the slot byte, followed by every
  // frame sent so far, goes out in one write. Starts the clock when every slot has been
  // admitted.
  void Admit(int slot, const std::shared_ptr<RelayConnection>& c, int64_t nowMs);
  void SetLatest(int slot, uint8_t action) { latest[static_cast<size_t>(slot)] = action; }
  uint8_t Latest(int slot) const { return latest[static_cast<size_t>(slot)]; }
  // The slot's connection closed; its byte becomes 0x80.
  void Release(int slot, int64_t nowMs);

  // Sends the frames due by `nowMs` and says whether the room is over.
  Outcome Tick(int64_t nowMs);
  // The battle is over: keep connections and clock for the linger time.
  void End(int64_t nowMs);
  // The earliest time at which Tick has something to do.
  int64_t NextDeadline() const;
  // Lets every connection go and closes it with `reason`.
  void CloseAll(std::string_view reason);

 private:
  struct Slot {
    SlotInfo info;
    std::shared_ptr<RelayConnection> conn;
    bool everAdmitted = false;
  };

  void StartClock(int64_t startMs);
  void SendDue(int64_t nowMs);
  int64_t FrameDeadline(int64_t k) const;
  int LiveCount() const;

  const uint32_t uid;
  const jproto::RoomInfoNotify info;
  const RelaySettings& settings;
  const int64_t openedMs;
  std::vector<Slot> slots;
  std::vector<uint8_t> latest;  // the next frame's bytes, slot by slot
  std::vector<uint8_t> frames;  // every frame sent, back to back
  int64_t frameCap;             // a room the lobby never ends stops growing here

  int64_t firstAdmissionMs = -1;
  bool started = false;
  int64_t startMs = 0;
  int64_t noLiveSinceMs = -1;  // while running with no live connection
  int64_t endedMs = -1;
  std::function<void(int32_t)> framesSent;
  int64_t lateFrames = 0;
};
