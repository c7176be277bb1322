/*
 * Moves one box and resolves its contacts. HandleMove integrates a step, HandleHit pushes the box
 * out of one other box, and both report the new position to the world. IsIn is the point test
 * beneath the collision code, while a locked queue carries view operations separately.
 */
#include "sim/Box.h"

#include <bit>
#include <cstdint>

#include "sim/JTools.h"
#include "sim/World.h"

Box::Box(Vector2 pos_, float rwidth_, float rheight_, bool isStatic_, World& world_, const STONE_DATA& data)
    : boxType(data.boxType), stoneData(data), rwidth(rwidth_), rheight(rheight_), isStatic(isStatic_), world(world_) {
  pos = pos_;
  // Relative to the centre: half sizes 1 by 0.5 give top 0.5, bottom -0.5, left -1, right 1.
  bound = Bound{rheight, -rheight, -rwidth, rwidth};
}

void Box::AddOp(ViewOp op) {
  std::lock_guard<std::mutex> guard(opLock);
  if (!opQueue) opQueue = std::make_unique<std::deque<ViewOp>>();
  opQueue->push_back(std::move(op));
}

bool Box::TakeOp(ViewOp& out) {
  std::lock_guard<std::mutex> guard(opLock);
  if (!opQueue || opQueue->empty()) return false;
  out = std::move(opQueue->front());
  opQueue->pop_front();
  return true;
}

void Box::RunOps(IBoxView& view) {
  ViewOp op;
  // An operation may queue another on this box: the lock is free while it runs, and the new one
  // runs in this same loop.
  while (TakeOp(op)) {
    if (op) op(view);
  }
}

bool Box::IsIn(Vector2 point) const {
  float bottom = pos.y - rheight;
  // Edges are inclusive and the bottom reaches 0.01 lower. BoxIndex::HoldRect repeats this
  // arithmetic, so change both together or the grid may drop a box accepted here.
  return pos.x - rwidth <= point.x && point.x <= pos.x + rwidth && point.y <= pos.y + rheight &&
         bottom + -CHECK_STAND_OFFSET <= point.y;
}

void Box::HandleHit(Box& otherbox) {
  // The flags describe only the latest otherbox; read them before the next call.
  hitTop = false;
  hitBottom = false;
  hitLeft = false;
  hitRight = false;

  // Vertical first: at most one of the two tests runs, and only on the axis that moves.
  if (speed.y > 0.0f) {
    // The inset keeps a wall beside the box from counting as a ceiling: with the right edge at 0.5
    // touching a wall, the sample sits at 0.3, outside it.
    Vector2 p1{pos1().x + PARAM, pos1().y};
    Vector2 p2{pos2().x - PARAM, pos2().y};
    if (otherbox.IsIn(p1) || otherbox.IsIn(p2)) {
      pos.y = (otherbox.pos.y - otherbox.rheight) - rheight;
      hitTop = true;
      speed.y = 0.0f;
    }
  } else if (speed.y < 0.0f) {
    Vector2 p3{pos3().x + PARAM, pos3().y};
    Vector2 p4{pos4().x - PARAM, pos4().y};
    if (otherbox.IsIn(p3) || otherbox.IsIn(p4)) {
      pos.y = (otherbox.pos.y + otherbox.rheight) + rheight;
      hitBottom = true;
      speed.y = 0.0f;
    }
  }

  // Horizontal, with the position the vertical test left.
  if (speed.x < 0.0f) {
    Vector2 p1{pos1().x, pos1().y - PARAM};
    // Raised by 0.2 so that the floor just snapped onto is not taken for a wall.
    Vector2 p3{pos3().x, pos3().y + PARAM};
    if (otherbox.IsIn(p1) || otherbox.IsIn(p3)) {
      hitLeft = true;
      pos.x = (otherbox.pos.x + otherbox.rwidth) + rwidth;
      if (!otherbox.canPush) {
        speed.x = 0.0f;
      } else if (otherbox.speed.x <= 0.0f) {
        // Reached only if the pushable box is not moving against the push; this box keeps its own
        // speed.
        otherbox.speed.x = JTools::MaxAbs(otherbox.speed.x, speed.x);
      }
    }
  } else if (speed.x > 0.0f) {
    Vector2 p2{pos2().x, pos2().y - PARAM};
    Vector2 p4{pos4().x, pos4().y + PARAM};
    if (otherbox.IsIn(p2) || otherbox.IsIn(p4)) {
      hitRight = true;
      pos.x = (otherbox.pos.x - otherbox.rwidth) - rwidth;
      if (!otherbox.canPush) {
        speed.x = 0.0f;
      } else if (otherbox.speed.x >= 0.0f) {
        otherbox.speed.x = JTools::MaxAbs(otherbox.speed.x, speed.x);
      }
    }
  }
  world.BoxMoved(*this);
}

void Box::HitSamplePoints(Vector2 out[8]) const {
  out[0] = Vector2{pos1().x + PARAM, pos1().y};
  out[1] = Vector2{pos2().x - PARAM, pos2().y};
  out[2] = Vector2{pos3().x + PARAM, pos3().y};
  out[3] = Vector2{pos4().x - PARAM, pos4().y};
  out[4] = Vector2{pos1().x, pos1().y - PARAM};
  out[5] = Vector2{pos3().x, pos3().y + PARAM};
  out[6] = Vector2{pos2().x, pos2().y - PARAM};
  out[7] = Vector2{pos4().x, pos4().y + PARAM};
}

void Box::HandleMove(float stepTime) {
  // Speed is updated first, so from rest a = 10 over 0.1 gives speed 1 and already moves the box
  // 0.1.
  speed = speed + a * stepTime;
  pos = pos + speed * stepTime;
  world.BoxMoved(*this);
  // A downward speed and a +0 are left as they are whether the box stands or not, so the
  // standing test (a pure query) only needs asking for anything else; -0 becomes +0 when
  // standing. The full walk asks every time, as the reference.
  bool standMatters = !(speed.y < 0.0f) && std::bit_cast<uint32_t>(speed.y) != 0u;
  if ((standMatters || world.useFullWalk) && CheckStand()) {
    speed.y = speed.y < 0.0f ? speed.y : 0.0f;
  }
  // Cleared before the hook, so acceleration set in OnMoveOver survives into the next step.
  a = Vector2{0.0f, 0.0f};
  OnMoveOver();
}

bool Box::CheckStand() const {
  Vector2 points[2] = {
      {pos3().x + PARAM, pos3().y - CHECK_STAND_OFFSET},
      {pos4().x - PARAM, pos4().y - CHECK_STAND_OFFSET},
  };
  return CheckInOtherBox(points, 2);
}

bool Box::CheckInOtherBox(const Vector2* point, int count) const { return world.AnyOtherHolds(*this, point, count); }
