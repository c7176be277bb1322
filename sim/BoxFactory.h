#pragma once
// Turns a level stone into the box of its kind. Stateless.
#include <memory>

class Box;
class World;
struct JStone;

class BoxFactory {
 public:
  // The box of the stone's kind, static, with the stone's half sizes and data; none for the
  // kinds that build nothing (player, upStone, birth points, values above 13).
  static std::unique_ptr<Box> BuildBox(const JStone& stone, World& w);
};
