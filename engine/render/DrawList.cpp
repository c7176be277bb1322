/*
 * Puts the tail of the quad list into painting order and compares two frames' pictures value by
 * value, with no tolerance, so the smallest shift of a quad counts as a new picture.
 */
#include "engine/render/DrawList.h"

#include <algorithm>

namespace {
bool Same(const SDL_FRect& a, const SDL_FRect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }
bool Same(const SDL_Rect& a, const SDL_Rect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }
}  // namespace

bool Quad::operator==(const Quad& o) const {
  return texture == o.texture && Same(source, o.source) && Same(dest, o.dest) && color == o.color && flip == o.flip &&
         blend == o.blend && angle == o.angle && order == o.order;
}

void DrawList::Clear() { quads_.clear(); }

void DrawList::SortByOrder(std::size_t from) {
  if (from >= quads_.size()) return;
  auto byOrder = [](const Quad& a, const Quad& b) { return a.order < b.order; };
  // Orders change rarely: most frames the quads are in order already.
  if (std::is_sorted(quads_.begin() + static_cast<long>(from), quads_.end(), byOrder)) return;
  // Stable, because equal orders must keep the sequence they were added in: orders 1, 0, 1 become
  // 0, 1, 1 with the two 1s unswapped.
  std::stable_sort(quads_.begin() + static_cast<long>(from), quads_.end(), byOrder);
}

bool DrawList::operator==(const DrawList& other) const {
  return background == other.background && width == other.width && height == other.height && quads_ == other.quads_;
}
