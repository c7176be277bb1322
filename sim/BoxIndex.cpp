#include "sim/BoxIndex.h"

#include <bit>
#include <cmath>

#include "sim/Config.h"

namespace {

// A box over more cells than this is kept in the list every query reads instead.
constexpr int64_t kBigCells = 64;
// At most this many cells: a level spread wide gets larger cells.
constexpr int64_t kMaxCells = int64_t{1} << 18;
constexpr float kMinCell = 4.0f;

bool Meets(const BoxIndex::Rect& a, const BoxIndex::Rect& b) {
  return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

}  // namespace

BoxIndex::Rect BoxIndex::HoldRect(const Box& box) {
  // Exactly the four bounds IsIn compares against.
  float bottom = box.pos.y - box.rheight;
  return Rect{box.pos.x - box.rwidth, bottom + -Box::CHECK_STAND_OFFSET, box.pos.x + box.rwidth,
              box.pos.y + box.rheight};
}

BoxIndex::Rect BoxIndex::Around(const Vector2* points, int count) {
  Rect r{points[0].x, points[0].y, points[0].x, points[0].y};
  for (int i = 1; i < count; ++i) {
    // Written so that a NaN anywhere reaches the result and Finite refuses it.
    if (!(points[i].x >= r.x0)) r.x0 = points[i].x;
    if (!(points[i].x <= r.x1)) r.x1 = points[i].x;
    if (!(points[i].y >= r.y0)) r.y0 = points[i].y;
    if (!(points[i].y <= r.y1)) r.y1 = points[i].y;
  }
  return r;
}

bool BoxIndex::Finite(const Rect& r) {
  return std::isfinite(r.x0) && std::isfinite(r.y0) && std::isfinite(r.x1) && std::isfinite(r.y1);
}

BoxIndex::BoxIndex() {
  Layout(Config::GAME_WORLD_SIZE_X_MIN - 4.0f, Config::GAME_WORLD_SIZE_Y_MIN - 4.0f,
         Config::GAME_WORLD_SIZE_X_MAX + 4.0f, Config::GAME_WORLD_SIZE_Y_MAX + 4.0f);
}

bool BoxIndex::Has(const Box* box) const {
  int32_t slot = box->indexSlot;
  return slot >= 0 && static_cast<size_t>(slot) < entries.size() && entries[static_cast<size_t>(slot)].box == box;
}

void BoxIndex::Insert(Box* box, uint32_t seq) {
  if (Has(box)) Remove(box);
  uint32_t id;
  if (!freeSlots.empty()) {
    id = freeSlots.back();
    freeSlots.pop_back();
  } else {
    id = static_cast<uint32_t>(entries.size());
    entries.emplace_back();
  }
  Entry& e = entries[id];
  e = Entry{};
  e.box = box;
  e.seq = seq;
  box->indexSlot = static_cast<int32_t>(id);
  Bits(*box, box->indexBits);
  e.rect = HoldRect(*box);
  Place(id);
  ++count;
}

void BoxIndex::Remove(Box* box) {
  if (!Has(box)) return;
  uint32_t id = static_cast<uint32_t>(box->indexSlot);
  Unplace(id);
  entries[id].box = nullptr;
  box->indexSlot = -1;
  freeSlots.push_back(id);
  --count;
}

bool BoxIndex::Moved(Box* box, const uint32_t now[4]) {
  if (!Has(box)) return false;
  uint32_t id = static_cast<uint32_t>(box->indexSlot);
  Entry& e = entries[id];
  for (int i = 0; i < 4; ++i) box->indexBits[i] = now[i];
  e.rect = HoldRect(*box);
  // Most moves stay within the cells already covered: only the rectangle changes then.
  if (!e.big && !e.outside && Placeable(e.rect) && CellX(e.rect.x0) == e.cx0 && CellX(e.rect.x1) == e.cx1 &&
      CellY(e.rect.y0) == e.cy0 && CellY(e.rect.y1) == e.cy1) {
    if (Single(e)) {
      Cell(e.cx0, e.cy0)[e.cellPos].rect = e.rect;
      return true;
    }
    for (int32_t cy = e.cy0; cy <= e.cy1; ++cy) {
      for (int32_t cx = e.cx0; cx <= e.cx1; ++cx) {
        for (Item& item : Cell(cx, cy)) {
          if (item.id == id) {
            item.rect = e.rect;
            break;
          }
        }
      }
    }
    return true;
  }
  Unplace(id);
  Place(id);
  return true;
}

bool BoxIndex::Sync(Box* box, uint32_t seq, uint32_t mark) {
  bool changed = false;
  if (!Has(box)) {
    Insert(box, seq);
    changed = true;
  } else {
    changed = Refresh(box);
  }
  Entry& e = entries[static_cast<size_t>(box->indexSlot)];
  e.seq = seq;
  e.mark = mark;
  return changed;
}

int BoxIndex::DropUnmarked(uint32_t mark) {
  int dropped = 0;
  for (uint32_t id = 0; id < entries.size(); ++id) {
    Entry& e = entries[id];
    if (e.box == nullptr || e.mark == mark) continue;
    // The box may be gone already: only the entry is touched, never the box.
    Unplace(id);
    e.box = nullptr;
    freeSlots.push_back(id);
    --count;
    ++dropped;
  }
  return dropped;
}

int32_t BoxIndex::CellOn(float v, float origin, int32_t n) const {
  // Monotone in v (a subtraction, a product by a positive number, floor, clamp): a box and a
  // query that overlap on an axis always share a cell row or column.
  float c = std::floor((v - origin) * inv);
  if (!(c >= 0.0f)) return 0;
  if (c >= static_cast<float>(n - 1)) return n - 1;
  return static_cast<int32_t>(c);
}

void BoxIndex::Place(uint32_t id) {
  Entry& e = entries[id];
  const Rect& r = e.rect;
  e.big = false;
  e.outside = false;
  if (!Placeable(r)) {
    // Nothing the grid can place: such a box is read by every query (IsIn decides).
    e.big = true;
  } else {
    e.cx0 = CellX(r.x0);
    e.cx1 = CellX(r.x1);
    e.cy0 = CellY(r.y0);
    e.cy1 = CellY(r.y1);
    int64_t cellsCovered = int64_t{e.cx1 - e.cx0 + 1} * int64_t{e.cy1 - e.cy0 + 1};
    if (cellsCovered > kBigCells) e.big = true;
    float gx1 = originX + static_cast<float>(nx) * cell;
    float gy1 = originY + static_cast<float>(ny) * cell;
    e.outside = r.x0 < originX || r.y0 < originY || r.x1 > gx1 || r.y1 > gy1;
  }
  if (e.outside) ++outsideCount;
  if (e.big) {
    bigList.push_back(id);
    return;
  }
  if (Single(e)) {
    std::vector<Item>& c = Cell(e.cx0, e.cy0);
    e.cellPos = static_cast<uint32_t>(c.size());
    c.push_back({e.rect, id, false});
    return;
  }
  for (int32_t cy = e.cy0; cy <= e.cy1; ++cy) {
    for (int32_t cx = e.cx0; cx <= e.cx1; ++cx) Cell(cx, cy).push_back({e.rect, id, true});
  }
}

void BoxIndex::Unplace(uint32_t id) {
  Entry& e = entries[id];
  if (e.outside) --outsideCount;
  e.outside = false;
  if (e.big) {
    for (size_t i = 0; i < bigList.size(); ++i) {
      if (bigList[i] == id) {
        bigList[i] = bigList.back();
        bigList.pop_back();
        break;
      }
    }
    e.big = false;
    return;
  }
  // Swapped out with the cell's last entry, whose place is then kept up to date.
  auto takeAt = [this](std::vector<Item>& c, size_t i) {
    Item last = c.back();
    c[i] = last;
    c.pop_back();
    if (i < c.size() && !last.multi) entries[last.id].cellPos = static_cast<uint32_t>(i);
  };
  if (Single(e)) {
    takeAt(Cell(e.cx0, e.cy0), e.cellPos);
    return;
  }
  for (int32_t cy = e.cy0; cy <= e.cy1; ++cy) {
    for (int32_t cx = e.cx0; cx <= e.cx1; ++cx) {
      std::vector<Item>& c = Cell(cx, cy);
      for (size_t i = 0; i < c.size(); ++i) {
        if (c[i].id == id) {
          takeAt(c, i);
          break;
        }
      }
    }
  }
}

void BoxIndex::Layout(float x0, float y0, float x1, float y1) {
  float w = x1 - x0;
  float h = y1 - y0;
  float size = kMinCell;
  while ((std::floor(w / size) + 1.0f) * (std::floor(h / size) + 1.0f) > static_cast<float>(kMaxCells))
    size = size * 2.0f;
  cell = size;
  inv = 1.0f / size;
  originX = x0;
  originY = y0;
  nx = static_cast<int32_t>(std::floor(w / size)) + 1;
  ny = static_cast<int32_t>(std::floor(h / size)) + 1;
  cells.assign(static_cast<size_t>(nx) * static_cast<size_t>(ny), {});
}

void BoxIndex::Regrid() {
  // Cheap to ask every step: only a grid that leaves many boxes at its border is re-laid.
  if (outsideCount <= 32 || outsideCount * 8 <= count) return;
  bool any = false;
  Rect all;
  for (const Entry& e : entries) {
    if (e.box == nullptr || !Placeable(e.rect)) continue;
    if (!any) {
      all = e.rect;
      any = true;
      continue;
    }
    if (e.rect.x0 < all.x0) all.x0 = e.rect.x0;
    if (e.rect.y0 < all.y0) all.y0 = e.rect.y0;
    if (e.rect.x1 > all.x1) all.x1 = e.rect.x1;
    if (e.rect.y1 > all.y1) all.y1 = e.rect.y1;
  }
  if (!any) return;
  // The world's bounds are always covered (bullets fly anywhere inside them until they die),
  // with a margin, so that boxes moving about a level do not leave the grid step after step.
  const float margin = 4.0f;
  all.x0 = (all.x0 < Config::GAME_WORLD_SIZE_X_MIN ? all.x0 : Config::GAME_WORLD_SIZE_X_MIN) - margin;
  all.x1 = (all.x1 > Config::GAME_WORLD_SIZE_X_MAX ? all.x1 : Config::GAME_WORLD_SIZE_X_MAX) + margin;
  all.y0 = (all.y0 < Config::GAME_WORLD_SIZE_Y_MIN ? all.y0 : Config::GAME_WORLD_SIZE_Y_MIN) - margin;
  all.y1 = (all.y1 > Config::GAME_WORLD_SIZE_Y_MAX ? all.y1 : Config::GAME_WORLD_SIZE_Y_MAX) + margin;
  // Far-flung boxes (a box thrown to 1e30) must not blow the grid up: the extent is capped and
  // whatever lies beyond stays on the border cells.
  const float cap = 1.0e6f;
  Layout(all.x0 < -cap ? -cap : all.x0, all.y0 < -cap ? -cap : all.y0, all.x1 > cap ? cap : all.x1,
         all.y1 > cap ? cap : all.y1);
  bigList.clear();
  outsideCount = 0;
  for (uint32_t id = 0; id < entries.size(); ++id) {
    // Place sets the entry's big and outside marks afresh.
    if (entries[id].box != nullptr) Place(id);
  }
}

void BoxIndex::Gather(const Rect& r, std::vector<Hit>& out) {
  int32_t cx0 = CellX(r.x0), cx1 = CellX(r.x1), cy0 = CellY(r.y0), cy1 = CellY(r.y1);
  if (cx0 == cx1 && cy0 == cy1) {
    // One cell (every point, most boxes): each box is in it at most once.
    for (const Item& item : Cell(cx0, cy0)) {
      if (Meets(item.rect, r)) out.push_back({entries[item.id].box, entries[item.id].seq});
    }
  } else {
    if (++stamp == 0) {
      // After 2^32 queries the stamps wrap: start them again from a clean slate.
      for (Entry& e : entries) e.stamp = 0;
      stamp = 1;
    }
    for (int32_t cy = cy0; cy <= cy1; ++cy) {
      for (int32_t cx = cx0; cx <= cx1; ++cx) {
        for (const Item& item : Cell(cx, cy)) {
          if (!Meets(item.rect, r)) continue;
          Entry& e = entries[item.id];
          if (item.multi) {
            if (e.stamp == stamp) continue;
            e.stamp = stamp;
          }
          out.push_back({e.box, e.seq});
        }
      }
    }
  }
  for (uint32_t id : bigList) {
    const Entry& e = entries[id];
    // Boxes the grid cannot place are always candidates: IsIn decides.
    if (!Finite(e.rect) || Meets(e.rect, r)) out.push_back({e.box, e.seq});
  }
}
