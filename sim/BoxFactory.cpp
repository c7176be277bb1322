#include "sim/BoxFactory.h"

#include "base/Log.h"
#include "sim/Box.h"
#include "sim/BoxRandomItem.h"
#include "sim/BoxShooter.h"
#include "sim/Broadcaster.h"
#include "sim/BulletBox.h"
#include "sim/JStone.h"
#include "sim/LsnMover.h"
#include "sim/TransportBox.h"
#include "sim/TriggerFlash.h"
#include "sim/TriggerJump.h"
#include "sim/TriggerScore.h"

std::unique_ptr<Box> BoxFactory::BuildBox(const JStone& stone, World& w) {
  int32_t kind = static_cast<int32_t>(stone.data.boxType);
  if (kind < 0 || kind > BOX_TYPE_MAX) {
    // The level still loads; only this stone is left out.
    Log::Err("BuildBox: unknown box kind {0} at ({1}, {2}), no box built", kind, stone.pos.x, stone.pos.y);
    return nullptr;
  }
  // Whole-number stone sizes become half sizes.
  float rwidth = static_cast<float>(stone.width) * 0.5f;
  float rheight = static_cast<float>(stone.height) * 0.5f;
  Vector2 pos = stone.pos;
  const STONE_DATA& data = stone.data;
  // Every level box is static: moving kinds move themselves in their hooks. Each class takes
  // its parameters from the stone's data.
  switch (data.boxType) {
    case BOX_TYPE::stone: return std::make_unique<Box>(pos, rwidth, rheight, true, w, data);
    case BOX_TYPE::triggerScore: return std::make_unique<TriggerScore>(pos, rwidth, rheight, true, w, data);
    case BOX_TYPE::triggerJump: return std::make_unique<TriggerJump>(pos, rwidth, rheight, true, w, data);
    case BOX_TYPE::bullet: return std::make_unique<BulletBox>(pos, rwidth, rheight, true, w, data);
    case BOX_TYPE::shooter2left:
    case BOX_TYPE::shooter2right: return std::make_unique<BoxShooter>(pos, rwidth, rheight, true, w, data);
    case BOX_TYPE::transpot: return std::make_unique<TransportBox>(pos, rwidth, rheight, true, w, data);
    case BOX_TYPE::broadcaster: return std::make_unique<Broadcaster>(pos, rwidth, rheight, true, w, data);
    case BOX_TYPE::lsnmover: return std::make_unique<LsnMover>(pos, rwidth, rheight, true, w, data);
    case BOX_TYPE::randomItem: return std::make_unique<BoxRandomItem>(pos, rwidth, rheight, true, w, data);
    case BOX_TYPE::triggerFlash: return std::make_unique<TriggerFlash>(pos, rwidth, rheight, true, w, data);
    case BOX_TYPE::birthPoint:  // the world takes its position and never asks for a box
    case BOX_TYPE::player:      // players are made by the world
    case BOX_TYPE::upStone: return nullptr;
  }
  return nullptr;
}
