#pragma once
// The world digests that the clients of a recorded match reported, as the match recorder
// keeps them beside the room and the frames (`<uid>.digests`). A text file, one report a line:
//
//   <frame> <slot> <digest> [<step> <boxes> <players> <rule> <attack>]
//
// frame and slot in decimal (frame = the world's step count after the step, 1 for the first
// frame), the digest and the optional section digests as 16 lowercase hex digits each. Lines
// that are empty or start with '#' are skipped; reports may come in any order.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/WorldDigest.h"

class DigestFile {
 public:
  struct Entry {
    int frame = 0;
    int slot = 0;
    WorldDigest::Value value;
    bool hasSections = false;
  };

  // The entries of `text`, or nothing with the reason (line number and what is wrong) in `why`.
  static std::optional<std::vector<Entry>> Parse(const std::string& text, std::string* why);
  // One line, newline included, as the recorder writes it.
  static std::string Line(int frame, int slot, const WorldDigest::Value& value, bool withSections);
};
