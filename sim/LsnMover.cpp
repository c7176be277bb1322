#include "sim/LsnMover.h"

#include <cstdint>

#include "base/Log.h"
#include "bus/JMsg.h"
#include "players/PlayerBox.h"
#include "sim/Broadcaster.h"
#include "sim/TriggerBoxBase.h"
#include "sim/World.h"

LsnMover::LsnMover(Vector2 pos_, float rwidth_, float rheight_, bool isStatic_, World& w, const STONE_DATA& data_)
    : Box(pos_, rwidth_, rheight_, isStatic_, w, data_) {
  initPos = pos;
  target = data_.vec;
  iSign = data_.iVal1;
  timesMax = data_.iVal2;
  if (timesMax < 1) {
    // Levels are refused for this; a mover made in code would divide by zero and put
    // itself at NaN, so it takes the shortest way instead.
    Log::Err("lsnmover with step count {0} below 1: moves in 1 step", timesMax);
    timesMax = 1;
  }
  world.context().bus.ListenMsg(Broadcaster::GAME_BROADCAST_EVENT::NORAML, this, &LsnMover::OnSign);
}

LsnMover::~LsnMover() {
  world.context().bus.RemoveMsg(Broadcaster::GAME_BROADCAST_EVENT::NORAML, this, &LsnMover::OnSign);
}

void LsnMover::OnSign(int sign) {
  // Compared in 64 bits: the magnitude of the lowest int does not fit in an int.
  int64_t magnitude = sign < 0 ? -static_cast<int64_t>(sign) : static_cast<int64_t>(sign);
  if (magnitude == static_cast<int64_t>(iSign)) isMove = sign > 0;
}

void LsnMover::Upt() {
  Box::Upt();
  times = isMove ? times + 1.0f : times + (-0.1f);
  float maxTimes = static_cast<float>(timesMax);
  if (times < 0.0f) {
    times = 0.0f;
  } else if (times > maxTimes) {
    times = maxTimes;
  }
  float e = times / maxTimes;
  pos = Vector2{((target.x - initPos.x) * e) + initPos.x, ((target.y - initPos.y) * e) + initPos.y};
  world.BoxMoved(*this);
}

void LsnMover::LaterUpt() {
  Box::LaterUpt();
  // Rising movers shift nobody.
  if (target.y - initPos.y > 0.0f) return;
  float maxTimes = static_cast<float>(timesMax);
  for (size_t i = 0; i < world.playerList.size(); ++i) {
    auto* player = static_cast<PlayerBox*>(world.playerList[i].get());
    if (!HitCondition(player, pos)) continue;
    // Only while the block is between its ends.
    if (times == 0.0f || times == maxTimes) continue;
    Vector2 way = target - initPos;
    Vector2 step{way.x / maxTimes, way.y / maxTimes};
    player->pos = player->pos - Vector2{step.x, 0.0f};
  }
}

bool LsnMover::HitCondition(PlayerBox* player, Vector2 boxPos) const {
  return TriggerBoxBase::TopEdgeTest(*this, *player, TriggerBoxBase::TopEdgePointCount(rwidth));
}
