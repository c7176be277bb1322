#pragma once
// Every box of one match, advanced by one fixed step per relay frame. The order of every
// loop here decides which box is resolved against which first, so it is part of the result:
// static boxes (level boxes in level order, then bullets as fired), then players by id.
#include <memory>
#include <vector>

#include "sim/Box.h"
#include "sim/IMatchHost.h"
#include "sim/IRender.h"
#include "sim/Vector2.h"

namespace jproto {
class RoomInfoNotify;
}
class IGameRule;
class PlayerBox;
struct JStone;

class World {
 public:
  // Builds the world for a room. `render` may be null: the world then uses a bridge without
  // views. The match rule is made from the room information.
  World(const jproto::RoomInfoNotify& roomInfoNotify, IMatchHost& host, std::unique_ptr<IRender<Box>> render = nullptr);
  // The same with a given rule (tests use the null rule).
  World(std::unique_ptr<IGameRule> rule, IMatchHost& host, std::unique_ptr<IRender<Box>> render = nullptr);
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
      if (!f(static_cast<const Box&>(*staticBoxList[i]))) return;
    }
    for (size_t i = 0; i < playerList.size(); ++i) {
      if (!f(static_cast<const Box&>(*playerList[i]))) return;
    }
  }

  PlayerBox* Player(int id) const;
  int PlayerCount() const { return static_cast<int>(playerList.size()); }

  // Boxes dropped from the lists stay alive until their views have let go: the host (or the
  // replay command) releases them on the main thread after the view pass.
  void ReleaseRetired() { retired.clear(); }

  IMatchHost& host() const { return matchHost; }

  int updateIdx = 0;
  std::unique_ptr<IRender<Box>> render;
  std::vector<std::unique_ptr<Box>> playerList;
  std::vector<std::unique_ptr<Box>> staticBoxList;
  std::unique_ptr<IGameRule> rule;
  Vector2 g{0.0f, -30.0f};
  Vector2 birthPos{0.0f, -2.12f};

 private:
  void BoxListLoop(std::vector<std::unique_ptr<Box>>& list);

  IMatchHost& matchHost;
  std::vector<std::unique_ptr<Box>> retired;
};
