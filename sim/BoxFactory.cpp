#include "BoxFactory.h"

#include "Box.h"
#include "JStone.h"

std::unique_ptr<Box> BoxFactory::BuildBox(const JStone& stone, World& w) {
  if (static_cast<int32_t>(stone.data.boxType) > BOX_TYPE_MAX) return nullptr;
  // Whole-number stone sizes become half sizes.
  float rwidth = static_cast<float>(stone.width) * 0.5f;
  float rheight = static_cast<float>(stone.height) * 0.5f;
  switch (stone.data.boxType) {
    case BOX_TYPE::stone:
      return std::make_unique<Box>(stone.pos, rwidth, rheight, true, w, stone.data);
    default:
      // The other kinds are built by their own classes.
      return nullptr;
  }
}
