#pragma once
// The one body of the deterministic world: an axis-aligned rectangle with a centre, half
// sizes, a speed and the acceleration gathered for the current step. Every thing in a level
// is a Box or a subclass; the world decides which boxes are stepped and in which order.
//
// Arithmetic is single precision, one rounding per operation, in exactly the order written:
// every client must reach the same bits.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "sim/IBoxView.h"
#include "sim/StoneData.h"
#include "sim/Vector2.h"

class BoxIndex;
class World;

struct Bound {
  float top = 0.0f;
  float bottom = 0.0f;
  float left = 0.0f;
  float right = 0.0f;
};

class Box {
 public:
  // An operation the box's view performs on itself on the main thread.
  using ViewOp = std::function<void(IBoxView&)>;

  // How far the collision sample points sit in from a corner.
  static constexpr float PARAM = 0.2f;
  // How far below a bottom edge still counts as touching.
  static constexpr float CHECK_STAND_OFFSET = 0.01f;
  // Players collide with and push one another.
  static constexpr bool PLAYERS_CAN_HIT = true;

  Box(Vector2 pos, float rwidth, float rheight, bool isStatic, World& world, const STONE_DATA& data);
  virtual ~Box() = default;
  Box(const Box&) = delete;
  Box& operator=(const Box&) = delete;

  // Hooks, in slot order. All empty here.
  virtual void Init() {}
  virtual void OnMoveOver() {}
  virtual void PreUpt() {}
  virtual void Upt() {}
  virtual void LaterUpt() {}

  // Corners: top-left, top-right, bottom-left, bottom-right.
  Vector2 pos1() const { return {pos.x - rwidth, pos.y + rheight}; }
  Vector2 pos2() const { return {pos.x + rwidth, pos.y + rheight}; }
  Vector2 pos3() const { return {pos.x - rwidth, pos.y - rheight}; }
  Vector2 pos4() const { return {pos.x + rwidth, pos.y - rheight}; }

  // Queues a view operation under the queue's lock.
  void AddOp(ViewOp op);
  // Takes the oldest queued operation out under the lock; false when there is none.
  bool TakeOp(ViewOp& out);
  // Runs every queued operation on `view` in order, one lock hold per operation and never
  // holding the lock while an operation runs.
  void RunOps(IBoxView& view);

  bool IsIn(Vector2 point) const;
  void HandleHit(Box& otherbox);
  void HandleMove(float stepTime);
  bool CheckStand() const;
  bool CheckInOtherBox(const Vector2* point, int count) const;
  // Every point HandleHit may test, computed as HandleHit computes them: the vertical pairs
  // (top, bottom) and the horizontal pairs (left, right).
  void HitSamplePoints(Vector2 out[8]) const;
  void Destory() { isDie = true; }

  BOX_TYPE boxType;

 private:
  std::mutex opLock;
  // Made on the first operation: most boxes (stones, bullets) never get one, and a deque
  // allocates as soon as it exists.
  std::unique_ptr<std::deque<ViewOp>> opQueue;

 public:
  Bound bound;
  bool canPush = false;
  bool hitTop = false;
  bool hitBottom = false;
  bool hitLeft = false;
  bool hitRight = false;
  bool isLeft = false;
  bool isDie = false;
  bool enable = true;
  Vector2 speed;
  Vector2 a;
  Vector2 pos;
  STONE_DATA stoneData;
  float rwidth;
  float rheight;
  bool isStatic;
  World& world;

 private:
  friend class BoxIndex;
  friend class World;
  // The world's own bookkeeping, not part of the body: the box's slot in the world's index, the
  // bits of position and size the index last placed it by (kept here, beside the fields they
  // copy, so that asking whether the box moved reads nothing else), and whether the pass
  // running now has taken the box out of its list (it leaves the vector when the pass ends).
  int32_t indexSlot = -1;
  uint32_t indexBits[4] = {0, 0, 0, 0};
  bool dropped = false;
};
