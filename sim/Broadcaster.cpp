#include "Broadcaster.h"

#include "JMsg.h"
#include "PlayerBox.h"

Broadcaster::Broadcaster(Vector2 pos_, float rwidth_, float rheight_, bool isStatic_, World& w,
                         const STONE_DATA& data_)
    : TriggerBoxBase(pos_, rwidth_, rheight_, isStatic_, w, data_) {
  iVal = stoneData.iVal1;
  enable = false;
}

void Broadcaster::PreUpt() {
  TriggerBoxBase::PreUpt();
  isBroadcast_new = false;
}

bool Broadcaster::HitCondition(PlayerBox* player, Vector2 boxPos) {
  if (!TopEdgeTest(*this, *player, TopEdgePointCount(rwidth))) return false;
  isBroadcast_new = true;
  return true;
}

void Broadcaster::LaterUpt() {
  TriggerBoxBase::LaterUpt();
  if (isBroadcast_new == isBroadcast) return;
  isBroadcast = isBroadcast_new;
  // Negated through unsigned arithmetic: the lowest int from a level must not overflow.
  int32_t sign = isBroadcast ? iVal : static_cast<int32_t>(0u - static_cast<uint32_t>(iVal));
  JMsg::instance().SendMsg(GAME_BROADCAST_EVENT::NORAML, int(sign));
}

std::string_view EnumName(Broadcaster::GAME_BROADCAST_EVENT v) {
  switch (v) {
    case Broadcaster::GAME_BROADCAST_EVENT::NORAML:
      return "NORAML";
  }
  return {};
}
