#pragma once
// A uniform grid over the boxes of the world's static list, so that the question "which boxes
// could hold these points" looks at a few cells instead of at every box of the world.
//
// For every box it keeps the rectangle of points that the box's IsIn accepts, computed with the
// same operations IsIn uses, so a rectangle test here never drops a box that IsIn would accept:
// the grid only ever answers with a superset, and the caller decides with IsIn itself. Each box
// carries an order key (its place in the static list) so that callers can visit candidates in
// the world's order; nothing here depends on where a box sits in memory or in a cell.
//
// The index only knows what it was told: the world tells it when a box may have moved, been
// resized, added or taken out.
#include <bit>
#include <cstdint>
#include <vector>

#include "sim/Box.h"

class BoxIndex {
 public:
  // Inclusive bounds.
  struct Rect {
    float x0 = 0.0f;
    float y0 = 0.0f;
    float x1 = 0.0f;
    float y1 = 0.0f;
  };
  struct Hit {
    Box* box;
    uint32_t seq;
  };

  // The points `box.IsIn` may accept: x in [x0, x1], y in [y0, y1].
  static Rect HoldRect(const Box& box);
  // The smallest rectangle holding the points.
  static Rect Around(const Vector2* points, int count);
  // Whether every bound is a finite number (the grid cannot place anything else).
  static bool Finite(const Rect& r);
  // Finite and not inverted: a rectangle the grid can lay over cells.
  static bool Placeable(const Rect& r) { return Finite(r) && r.x0 <= r.x1 && r.y0 <= r.y1; }

  BoxIndex();

  bool Has(const Box* box) const;
  // The order key of an indexed box.
  uint32_t SeqOf(const Box* box) const { return entries[static_cast<size_t>(box->indexSlot)].seq; }
  void Insert(Box* box, uint32_t seq);
  void Remove(Box* box);
  // Reads the box's position and size again; true when they had changed since last read.
  bool Refresh(Box* box) {
    // Inline: asked after every hook and every move of every box.
    if (box->indexSlot < 0) return false;
    uint32_t now[4];
    Bits(*box, now);
    if (now[0] == box->indexBits[0] && now[1] == box->indexBits[1] && now[2] == box->indexBits[2] &&
        now[3] == box->indexBits[3]) {
      return false;
    }
    return Moved(box, now);
  }
  // Refreshes the box and sets its order key; true when its geometry had changed.
  bool Sync(Box* box, uint32_t seq, uint32_t mark);
  // Takes out every box whose last Sync was not with `mark`; returns how many.
  int DropUnmarked(uint32_t mark);
  // Re-lays the grid over where the boxes are now, when enough of them lie outside it.
  void Regrid();

  // Appends every indexed box whose rectangle meets `r`, each once, in no particular order.
  void Gather(const Rect& r, std::vector<Hit>& out);

  size_t size() const { return count; }

 private:
  struct Entry {
    Box* box = nullptr;
    uint32_t seq = 0;
    uint32_t mark = 0;
    uint32_t stamp = 0;
    Rect rect;
    // Where the entry sits in its cell when it covers only one (most do): taken out directly.
    uint32_t cellPos = 0;
    // Cells covered, or big (kept in the list every query reads).
    int32_t cx0 = 0, cy0 = 0, cx1 = -1, cy1 = -1;
    bool big = false;
    bool outside = false;
  };

  static void Bits(const Box& box, uint32_t out[4]) {
    out[0] = std::bit_cast<uint32_t>(box.pos.x);
    out[1] = std::bit_cast<uint32_t>(box.pos.y);
    out[2] = std::bit_cast<uint32_t>(box.rwidth);
    out[3] = std::bit_cast<uint32_t>(box.rheight);
  }
  bool Moved(Box* box, const uint32_t now[4]);
  // The cell index along one axis, clamped to the grid's n cells.
  int32_t CellOn(float v, float origin, int32_t n) const;
  int32_t CellX(float x) const { return CellOn(x, originX, nx); }
  int32_t CellY(float y) const { return CellOn(y, originY, ny); }
  void Place(uint32_t id);
  void Unplace(uint32_t id);
  bool Single(const Entry& e) const { return !e.big && e.cx0 == e.cx1 && e.cy0 == e.cy1; }
  // A cell holds a copy of each rectangle, so that a query reads the cell alone; `multi`
  // marks boxes over several cells, which a query over several cells must count only once.
  struct Item {
    Rect rect;
    uint32_t id;
    bool multi;
  };
  std::vector<Item>& Cell(int32_t cx, int32_t cy) {
    return cells[static_cast<size_t>(cy) * static_cast<size_t>(nx) + static_cast<size_t>(cx)];
  }
  void Layout(float x0, float y0, float x1, float y1);

  std::vector<Entry> entries;
  std::vector<uint32_t> freeSlots;
  std::vector<std::vector<Item>> cells;
  std::vector<uint32_t> bigList;
  size_t count = 0;
  size_t outsideCount = 0;
  uint32_t stamp = 0;

  // The grid: nx * ny cells of `cell` units from (originX, originY); a box beyond it goes to
  // the border cells, which stays correct and only costs time until the grid is re-laid.
  float cell = 2.0f;
  float inv = 0.5f;
  float originX = -40.0f;
  float originY = -10.0f;
  int32_t nx = 40;
  int32_t ny = 25;
};
