#include "sim/World.h"

#include <bit>
#include <cmath>

#include "players/AtkDataMgr.h"
#include "players/GameRuleStop.h"
#include "players/IGameRule.h"
#include "players/PlayerBox.h"
#include "sim/BoxFactory.h"
#include "sim/Config.h"
#include "sim/JStone.h"
#include "sim/NullRender.h"
#include "sim/Wrap32.h"

World::World(const jproto::RoomInfoNotify& roomInfoNotify, IMatchHost& host, WorldContext context,
             std::unique_ptr<IRender<Box>> render_)
    : World(std::make_unique<GameRuleStop>(roomInfoNotify), host, context, std::move(render_)) {
  // The room's own rule: match time, red lights and ranks. It keeps a reference to the room
  // information, which the caller keeps alive longer than the world.
}

World::World(std::unique_ptr<IGameRule> rule_, IMatchHost& host, WorldContext context,
             std::unique_ptr<IRender<Box>> render_)
    : render(render_ ? std::move(render_) : std::make_unique<NullRender>()), matchHost(host), ctx(context) {
  // Every match starts from the same attack records, whatever a previous match in this
  // process spent: otherwise the first shot could be a bullet on one client and nothing on
  // another.
  ctx.atkData.Reset();
  // SetWorld starts the rule's clock and returns the rule itself.
  rule = std::move(rule_);
  rule->SetWorld(this);
}

World::~World() = default;

void World::Update(float stepTime) {
  // The frame count comes from outside (a relay stream, a replay file): past the int range it
  // wraps as two's complement instead of overflowing.
  updateIdx = Wrap32::Add(updateIdx, 1);
  for (auto& p : playerList) {
    static_cast<PlayerBox&>(*p).flagMap.clear();
  }
  // Between steps anything may have moved a box (the host, a test): the index looks at every
  // box once, which is cheap next to a step.
  if (!useFullWalk) SyncIndex();
  inStep = true;
  BoxListLoop(playerList, false);
  BoxListLoop(staticBoxList, true);
  // Integration of every box, in the combined order taken once, dead or not yet removed.
  // Nothing leaves the lists here, so the lengths taken now are that order; a box appended
  // while moving (a hook firing) is not moved in this step.
  const size_t staticCount = staticBoxList.size();
  const size_t playerCount = playerList.size();
  for (size_t i = 0; i < staticCount + playerCount; ++i) {
    Box* box = i < staticCount ? staticBoxList[i].get() : playerList[i - staticCount].get();
    activeBox = box;
    box->HandleMove(stepTime);
    if (!useFullWalk) index.Refresh(box);
  }
  activeBox = nullptr;
  rule->Upt();
  inStep = false;
  walkedLast = useFullWalk;
}

void World::BoxListLoop(std::vector<std::unique_ptr<Box>>& list, bool isStaticList) {
  // The length is read again before every item: hooks may append bullets to the static list.
  // A dead box of the static list is taken out of the combined order at once (every visit of
  // it skips the box from then on) but leaves the vector in one sweep after the pass, in
  // order: erasing each from the middle would cost a shift of the whole tail per bullet.
  size_t droppedCount = 0;
  for (size_t i = 0; i < list.size();) {
    Box* box = list[i].get();
    if (box->isDie) {
      if (isStaticList) {
        box->dropped = true;
        index.Remove(box);
        ++droppedCount;
        ++i;
      } else {
        retired.push_back(std::move(list[i]));
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
      }
      continue;
    }
    activeBox = box;
    box->PreUpt();
    box->Upt();
    box->LaterUpt();
    if (!useFullWalk) index.Refresh(box);
    if (!box->isStatic) {
      box->a = box->a + g;
      if (useFullWalk) {
        HitAllWalk(box);
      } else {
        HitAllIndexed(box);
        index.Refresh(box);
      }
    }
    activeBox = nullptr;
    ++i;
  }
  if (droppedCount == 0) return;
  size_t kept = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i]->dropped) {
      retired.push_back(std::move(list[i]));
    } else {
      if (kept != i) list[kept] = std::move(list[i]);
      ++kept;
    }
  }
  list.resize(kept);
}

void World::HitAllWalk(Box* box) {
  // Against every enabled box of the combined order as it stands now; the box's own enable
  // does not matter. Nothing appends while resolving, so indices are stable.
  for (size_t j = 0; j < staticBoxList.size(); ++j) {
    Box* other = staticBoxList[j].get();
    if (other != box && other->enable && !other->dropped) box->HandleHit(*other);
  }
  for (size_t j = 0; j < playerList.size(); ++j) {
    Box* other = playerList[j].get();
    if (other != box && other->enable) box->HandleHit(*other);
  }
}

void World::HitAllIndexed(Box* box) {
  // The same calls as the walk, minus those that cannot change anything: HandleHit against a
  // box that holds none of this box's sample points only clears the hit flags. So the
  // candidates of the index are resolved in list order, and after every hit that moved the
  // box the rest are taken again for where it is now. The flags are settled at the end.
  PrepareQuery();
  Box* lastTested = nullptr;
  uint32_t from = 0;
  bool walkRest = false;
  for (;;) {
    Vector2 points[8];
    box->HitSamplePoints(points);
    BoxIndex::Rect r = BoxIndex::Around(points, 8);
    if (!BoxIndex::Finite(r)) {
      walkRest = true;
      break;
    }
    GatherSorted(r, from, hits);
    bool moved = false;
    for (const BoxIndex::Hit& h : hits) {
      Box* other = h.box;
      if (other == box || !other->enable) continue;
      uint32_t bx = std::bit_cast<uint32_t>(box->pos.x), by = std::bit_cast<uint32_t>(box->pos.y);
      box->HandleHit(*other);
      lastTested = other;
      from = h.seq + 1;
      if (bx != std::bit_cast<uint32_t>(box->pos.x) || by != std::bit_cast<uint32_t>(box->pos.y)) {
        moved = true;
        break;
      }
    }
    if (!moved) break;
  }
  if (walkRest) {
    // A position or size that is not a finite number: the rest of the static list is walked.
    for (size_t j = 0; j < staticBoxList.size(); ++j) {
      Box* other = staticBoxList[j].get();
      if (other == box || other->dropped || !other->enable) continue;
      if (index.Has(other) && index.SeqOf(other) < from) continue;
      box->HandleHit(*other);
      lastTested = other;
    }
  }
  bool playerTested = false;
  for (size_t j = 0; j < playerList.size(); ++j) {
    Box* other = playerList[j].get();
    if (other == box || !other->enable) continue;
    box->HandleHit(*other);
    playerTested = true;
  }
  if (playerTested) return;
  // The walk's last call was against the last enabled static box; when that one was not a
  // candidate, the call found nothing and left the flags cleared.
  Box* last = LastEnabledStatic(box);
  if (last != nullptr && last != lastTested) {
    box->hitTop = false;
    box->hitBottom = false;
    box->hitLeft = false;
    box->hitRight = false;
  }
}

Box* World::LastEnabledStatic(const Box* box) const {
  for (size_t j = staticBoxList.size(); j-- > 0;) {
    Box* other = staticBoxList[j].get();
    if (other != box && !other->dropped && other->enable) return other;
  }
  return nullptr;
}

void World::PrepareQuery() {
  if (!inStep) {
    // Between steps the host moves players (not indexed) and adds bullets (indexed as added);
    // whoever else moves a box of the static list reports it (BoxMoved) or steps the world.
    // A list edited by hand is noticed by its length.
    if (checkIndex && !walkedLast) {
      indexRepairs += SyncIndex();
    } else if (walkedLast || index.size() != staticBoxList.size()) {
      SyncIndex();
    }
    walkedLast = false;
    return;
  }
  if (activeBox != nullptr) index.Refresh(activeBox);
  if (checkIndex) indexRepairs += SyncIndex();
}

int World::SyncIndex() {
  if (!checkIndex && index.size() == staticBoxList.size()) {
    // The list as the index knows it (only the world's own operations changed it): every box
    // is indexed and in order, so only positions and sizes need a look, and those live on the
    // boxes themselves. A box the index does not hold means a list edited by hand.
    int changed = 0;
    bool edited = false;
    for (size_t i = 0; i < staticBoxList.size(); ++i) {
      Box* box = staticBoxList[i].get();
      if (box->indexSlot < 0) {
        edited = true;
        break;
      }
      if (index.Refresh(box)) ++changed;
    }
    if (!edited) {
      index.Regrid();
      return changed;
    }
  }
  if (++syncMark == 0) syncMark = 1;
  int changed = 0;
  int seen = 0;
  for (size_t i = 0; i < staticBoxList.size(); ++i) {
    Box* box = staticBoxList[i].get();
    if (box->dropped) continue;
    if (index.Sync(box, static_cast<uint32_t>(i), syncMark)) ++changed;
    ++seen;
  }
  // Every entry seen: nothing to take out, and no need to read them all again.
  if (index.size() != static_cast<size_t>(seen)) changed += index.DropUnmarked(syncMark);
  nextSeq = static_cast<uint32_t>(staticBoxList.size());
  index.Regrid();
  return changed;
}

void World::GatherSorted(const BoxIndex::Rect& r, uint32_t from, std::vector<BoxIndex::Hit>& out) {
  out.clear();
  index.Gather(r, out);
  size_t n = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i].seq >= from) out[n++] = out[i];
  }
  out.resize(n);
  // Few candidates as a rule: an insertion sort by order key.
  for (size_t i = 1; i < out.size(); ++i) {
    BoxIndex::Hit h = out[i];
    size_t j = i;
    while (j > 0 && out[j - 1].seq > h.seq) {
      out[j] = out[j - 1];
      --j;
    }
    out[j] = h;
  }
}

void World::CollectNear(const Vector2* points, int count, std::vector<Box*>& out) {
  BoxIndex::Rect r = BoxIndex::Around(points, count);
  if (useFullWalk || !BoxIndex::Finite(r)) {
    ForEachBox([&](const Box& box) {
      out.push_back(const_cast<Box*>(&box));
      return true;
    });
    return;
  }
  PrepareQuery();
  GatherSorted(r, 0, hits);
  for (const BoxIndex::Hit& h : hits) out.push_back(h.box);
  for (auto& b : playerList) out.push_back(b.get());
}

bool World::AnyOtherHolds(const Box& self, const Vector2* points, int count) {
  if (count <= 0) return false;
  BoxIndex::Rect r = BoxIndex::Around(points, count);
  bool found = false;
  auto test = [&](const Box& other) {
    if (&other == &self || !other.enable) return true;
    for (int i = 0; i < count; ++i) {
      if (other.IsIn(points[i])) {
        found = true;
        return false;
      }
    }
    return true;
  };
  if (useFullWalk || !BoxIndex::Finite(r)) {
    ForEachBox(test);
    return found;
  }
  PrepareQuery();
  hits.clear();
  index.Gather(r, hits);
  for (const BoxIndex::Hit& h : hits) {
    if (!test(*h.box)) return true;
  }
  for (auto& b : playerList) {
    if (!test(*b)) return true;
  }
  return false;
}

Box* World::AddStaticBox(std::unique_ptr<Box> box) {
  Box* added = box.get();
  staticBoxList.push_back(std::move(box));
  if (!useFullWalk) index.Insert(added, nextSeq++);
  IRender<Box>* bridge = render.get();
  outputs.AddAction([bridge, added] { bridge->AddBox(added); });
  return added;
}

void World::AddStaticBox(const JStone& jstone) {
  if (jstone.data.boxType == BOX_TYPE::birthPoint) {
    birthPos = jstone.pos;
    return;
  }
  std::unique_ptr<Box> box = BoxFactory::BuildBox(jstone, *this);
  if (!box) return;
  box->Init();
  AddStaticBox(std::move(box));
}

PlayerBox* World::AddPlayerBox(int id) {
  auto player = std::make_unique<PlayerBox>(id, birthPos, 0.3f, 0.4f, false, *this, STONE_DATA{});
  PlayerBox* added = player.get();
  added->Init();
  playerList.push_back(std::move(player));
  render->AddBox(added);
  return added;
}

bool World::CheckOutside(Vector2 p) const {
  return p.x < Config::GAME_WORLD_SIZE_X_MIN || p.x > Config::GAME_WORLD_SIZE_X_MAX ||
         p.y > Config::GAME_WORLD_SIZE_Y_MAX || p.y < Config::GAME_WORLD_SIZE_Y_MIN;
}

std::vector<Box*> World::alllist() const {
  std::vector<Box*> all;
  all.reserve(staticBoxList.size() + playerList.size());
  for (auto& b : staticBoxList) {
    if (!b->dropped) all.push_back(b.get());
  }
  for (auto& b : playerList) all.push_back(b.get());
  return all;
}

PlayerBox* World::Player(int id) const {
  if (id < 0 || id >= PlayerCount()) return nullptr;
  return static_cast<PlayerBox*>(playerList[static_cast<size_t>(id)].get());
}
