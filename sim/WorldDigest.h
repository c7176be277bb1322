#pragma once
// The one definition of a world's state: a single walk over everything that decides how the
// world goes on (every box's body and its kind's own fields; the players' states, hit points
// and ranks; the rule's counters; the attack records; the step count), from which come both
// the replay dump and a 64-bit digest. The dump prints the part of those fields it always
// printed, in the same text; the digest takes every field, so two worlds with equal digests
// agree on all of them, and the dump's lines are guarded by the same walk.
//
// The digest is kept per section as well (the step's counts, the boxes, the players, the
// rule, the attack records), so that a disagreement can be narrowed down to a section.
// Reads the world only: call it on the thread that steps the world, between steps.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class World;

class WorldDigest {
 public:
  enum class Section : int { step = 0, boxes = 1, players = 2, rule = 3, attack = 4 };
  static constexpr int kSections = 5;

  struct Value {
    uint64_t digest = 0;
    std::array<uint64_t, kSections> sections{};
    bool operator==(const Value&) const = default;
  };

  static Value Compute(const World& world);
  // Appends the dump lines of the world as it stands after a step ("step ...", one "b" line
  // per box in the combined order, one "p" line per player by id). The event lines of the
  // step are the caller's.
  static void AppendDump(const World& world, std::string& out);
  // "step", "boxes", "players", "rule", "attack".
  static std::string_view SectionName(int section);
};
