#pragma once
// Every box of one match, advanced by one fixed step per relay frame. The order of every
// loop here decides which box is resolved against which first, so it is part of the result:
// static boxes (level boxes in level order, then bullets as fired), then players by id.
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "sim/Box.h"
#include "sim/BoxIndex.h"
#include "sim/IMatchHost.h"
#include "sim/IRender.h"
#include "sim/StepOutputs.h"
#include "sim/Vector2.h"
#include "sim/WorldContext.h"

namespace jproto {
class RoomInfoNotify;
}
class IGameRule;
class PlayerBox;
struct JStone;

class World {
 public:
  // Builds the world for a room. `context` is the bus and the attack records the world uses
  // (the records are reset to their initial values here). `render` may be null: the world
  // then uses a bridge without views. The match rule is made from the room information.
  World(const jproto::RoomInfoNotify& roomInfoNotify, IMatchHost& host, WorldContext context,
        std::unique_ptr<IRender<Box>> render = nullptr);
  // The same with a given rule (tests use the null rule).
  World(std::unique_ptr<IGameRule> rule, IMatchHost& host, WorldContext context,
        std::unique_ptr<IRender<Box>> render = nullptr);
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  void Update(float stepTime);

  // Appends a box (a level box or a bullet, also in the middle of a step) and has the host
  // create its view on the main thread. No Init. Returns the box.
  Box* AddStaticBox(std::unique_ptr<Box> box);
  // Builds the box of a level stone, initialises it and adds it; a birth point only moves
  // the birth position; kinds that build nothing add nothing.
  void AddStaticBox(const JStone& jstone);
  // Creates, initialises and adds the player of slot `id` at the birth position; its view is
  // created at once (setup runs on the main thread).
  PlayerBox* AddPlayerBox(int id);

  bool CheckOutside(Vector2 pos) const;

  // The combined order, copied: static boxes, then players.
  std::vector<Box*> alllist() const;
  // Visits the combined order in place, as it stands while visiting (boxes appended during
  // the visit are seen); `f` returns false to stop.
  template <class F>
  void ForEachBox(F&& f) const {
    for (size_t i = 0; i < staticBoxList.size(); ++i) {
      if (staticBoxList[i]->dropped) continue;
      if (!f(static_cast<const Box&>(*staticBoxList[i]))) return;
    }
    for (size_t i = 0; i < playerList.size(); ++i) {
      if (!f(static_cast<const Box&>(*playerList[i]))) return;
    }
  }

  // For each point in turn, visits in the combined order every box that may hold it (with the
  // full walk, every box): the walk of "every point against every box" without the tests that
  // cannot succeed. `f(Box&, Vector2)` returns false to stop the whole visit. Nothing may join
  // or leave the world's lists during the visit.
  template <class F>
  void ForEachBoxNear(const std::vector<Vector2>& points, F&& f) {
    if (points.empty()) return;
    if (nearDepth == nearPool.size()) nearPool.emplace_back();
    std::vector<Box*>& near = nearPool[nearDepth++];
    near.clear();
    CollectNear(points.data(), static_cast<int>(points.size()), near);
    bool go = true;
    for (size_t i = 0; go && i < points.size(); ++i) {
      for (Box* box : near) {
        if (!f(*box, points[i])) {
          go = false;
          break;
        }
      }
    }
    --nearDepth;
  }

  // Whether an enabled box other than `self` holds one of the points (the standing test);
  // with the full walk, every box is asked in the combined order.
  bool AnyOtherHolds(const Box& self, const Vector2* points, int count);

  // A box of the static list moved or resized must be reported here before anything asks the
  // world where boxes are. Boxes report their own moves (their move, their collision, the
  // hooks of the kinds that move themselves), and during a step the world looks again at the
  // box whose hooks ran; code that moves another box, or moves one by hand between steps,
  // reports it (or steps the world, which looks at every box first).
  void BoxMoved(Box& box) {
    if (!useFullWalk) index.Refresh(&box);
  }

  // The full walk of every box for every question, exactly as written: the reference that the
  // index is checked against. Off: the world answers from its index. Switch between steps.
  bool useFullWalk = false;
  // Tests: before every question during a step, compare the index with every box; each box
  // found out of date (moved or re-listed behind the world's back) is corrected and counted.
  bool checkIndex = false;
  int indexRepairs = 0;

  PlayerBox* Player(int id) const;
  int PlayerCount() const { return static_cast<int>(playerList.size()); }

  // Boxes dropped from the lists stay alive until their views have let go: the host (or the
  // replay command) releases them on the main thread after the view pass.
  void ReleaseRetired() { retired.clear(); }

  IMatchHost& host() const { return matchHost; }
  const WorldContext& context() const { return ctx; }

  // What the core raised since the host last took it (StepOutputs.h). Written only by the
  // thread that steps the world; the host takes it after each frame.
  StepOutputs outputs;

  int updateIdx = 0;
  std::unique_ptr<IRender<Box>> render;
  std::vector<std::unique_ptr<Box>> playerList;
  std::vector<std::unique_ptr<Box>> staticBoxList;
  std::unique_ptr<IGameRule> rule;
  Vector2 g{0.0f, -30.0f};
  Vector2 birthPos{0.0f, -2.12f};

 private:
  void BoxListLoop(std::vector<std::unique_ptr<Box>>& list, bool isStaticList);
  // Collision resolution of one non-static box against the enabled boxes of the combined order.
  void HitAllWalk(Box* box);
  void HitAllIndexed(Box* box);
  // The last enabled box of the static list other than `box`, or null.
  Box* LastEnabledStatic(const Box* box) const;
  // Makes the index true for the question about to be asked.
  void PrepareQuery();
  // Brings every box of the static list into the index as it is now; returns how many had
  // to be corrected.
  int SyncIndex();
  // The boxes that may hold one of the points, in the combined order.
  void CollectNear(const Vector2* points, int count, std::vector<Box*>& out);
  // Candidates of the index meeting `r` with an order key of at least `from`, in list order.
  void GatherSorted(const BoxIndex::Rect& r, uint32_t from, std::vector<BoxIndex::Hit>& out);

  IMatchHost& matchHost;
  WorldContext ctx;
  std::vector<std::unique_ptr<Box>> retired;

  BoxIndex index;
  // Order key of the next box added to the static list.
  uint32_t nextSeq = 0;
  uint32_t syncMark = 0;
  bool inStep = false;
  // The last step ran with the full walk (or none ran yet): nothing kept the index up to date.
  bool walkedLast = true;
  // The box whose hooks, collision resolution or move are running: it may have moved since
  // the index last looked at it.
  Box* activeBox = nullptr;
  std::vector<BoxIndex::Hit> hits;
  // One list per visit in progress (a visit's callback may start another): a deque, so that
  // a new one never moves those in use.
  std::deque<std::vector<Box*>> nearPool;
  size_t nearDepth = 0;
};
