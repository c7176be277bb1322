/*
 * Turns the per-step question of whether a player stands on the box into messages sent only on a
 * change. PreUpt clears the new flag, HitCondition sets it during the base trigger pass, and
 * LaterUpt compares it with the last announced state, so the three must run in that order.
 */
#include "sim/Broadcaster.h"

#include "bus/JMsg.h"
#include "players/PlayerBox.h"
#include "sim/World.h"
#include "sim/Wrap32.h"

Broadcaster::Broadcaster(Vector2 pos_, float rwidth_, float rheight_, bool isStatic_, World& w, const STONE_DATA& data_)
    : TriggerBoxBase(pos_, rwidth_, rheight_, isStatic_, w, data_) {
  iVal = stoneData.iVal1;
  enable = false;
}

void Broadcaster::PreUpt() {
  TriggerBoxBase::PreUpt();
  isBroadcast_new = false;
}

// The base pass skips hiding players, so one who hides on the plate no longer holds it down.
bool Broadcaster::HitCondition(PlayerBox* player, Vector2 boxPos) {
  if (!TopEdgeTest(*this, *player, TopEdgePointCount(rwidth))) return false;
  isBroadcast_new = true;
  return true;
}

void Broadcaster::LaterUpt() {
  TriggerBoxBase::LaterUpt();
  if (isBroadcast_new == isBroadcast) return;
  // Stored before sending, so listeners called from SendMsg see the new state. With iVal 3,
  // arrival sends 3 and leaving sends -3.
  isBroadcast = isBroadcast_new;
  // The lowest int from a level must not overflow when negated.
  int32_t sign = isBroadcast ? iVal : Wrap32::Neg(iVal);
  world.context().bus.SendMsg(GAME_BROADCAST_EVENT::NORAML, int(sign));
}

std::string_view EnumName(Broadcaster::GAME_BROADCAST_EVENT v) {
  switch (v) {
    case Broadcaster::GAME_BROADCAST_EVENT::NORAML: return "NORAML";
  }
  return {};
}
