#pragma once
// Compares the world digests the clients of one room report, frame by frame. Every client
// steps the same world, so honest clients report the same digest for a frame; a slot whose
// digest differs from what more than half of the slots still connected reported is out of
// sync, and so is every reporting slot of a frame that all of them reported without such a
// majority (two slots that disagree: both). A slot out of sync votes no more: its later
// digests are kept for the record only, and the room no longer counts its battle reports.
//
// A frame stays open until every voting slot reported it or until it is kCompareWindow
// frames old, so a room holds at most kCompareWindow / interval open frames; the record keeps
// every report taken, at most one per slot and interval. Pure logic on the lobby context:
// the room hands it the reports and the slots' states and asks it after each change.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

class DigestComparer {
 public:
  static constexpr int kSections = 5;  // step, boxes, players, rule, attack
  // Frames (10 s) a frame's reports are waited for after the relay sent it.
  static constexpr int32_t kCompareWindow = 300;

  struct Report {
    int32_t frame = 0;
    int slot = 0;
    uint64_t digest = 0;
    bool hasSections = false;
    std::array<uint64_t, kSections> sections{};
  };
  struct Mark {
    int slot = 0;
    int32_t frame = 0;
    uint64_t digest = 0;    // what the slot reported
    uint64_t majority = 0;  // what the majority reported; 0 when there was none
  };

  // `interval` 0: digests are off, every report is refused.
  DigestComparer(int playerCount, int interval);

  int Interval() const { return interval_; }
  // Takes a report of a slot of this room, or refuses it with the reason (a frame that is
  // no multiple of the interval, beyond the `framesSent` frames the relay sent, not after the
  // slot's previous report; section digests that are neither all five nor none).
  std::optional<std::string> Add(const Report& r, int32_t framesSent);
  // Compares every open frame among the slots that vote (`connected[s]` and not out of
  // sync), oldest frame first, closes the frames that are complete or old, and returns the
  // slots marked out of sync by this call.
  std::vector<Mark> Compare(const std::vector<bool>& connected, int32_t framesSent);

  bool OutOfSync(int slot) const;
  // Every report taken, in arrival order.
  const std::vector<Report>& Reports() const { return reports_; }
  size_t OpenFrames() const { return open_.size(); }
  // The reports as the match record keeps them (`<uid>.digests`): one
  // "<frame> <slot> <digest> [<step> <boxes> <players> <rule> <attack>]" line each, 16 lowercase
  // hex digits a digest, after two comment lines.
  std::string RecordText(uint32_t roomUid) const;

 private:
  struct Frame {
    std::vector<std::optional<uint64_t>> digests;  // by slot
    std::optional<uint64_t> majority;              // once found, it holds for the frame
  };

  int playerCount_;
  int interval_;
  std::vector<bool> outOfSync_;
  std::vector<int32_t> lastFrame_;  // by slot, 0: none yet
  std::map<int32_t, Frame> open_;
  std::vector<Report> reports_;
};
