#pragma once
// The render bridge of a match: one view per box of the world, player views and the views
// of every other box in two lists, in the order the boxes were added. Entries are never
// removed; a view whose box died stays and does nothing. The lists hold handles, so a view
// destroyed with its scene is skipped, never reached.
#include <vector>

#include "engine/scene/Handle.h"
#include "sim/IRender.h"
#include "view/BoxMono.h"

class Box;

class JRender : public IRender<Box> {
 public:
  std::vector<Handle<BoxMono>> playerMonoList;
  std::vector<Handle<BoxMono>> staticMonoList;

  void AddBox(Box* box) override;
  void OpUpdate() override;
  void RenderUpdate() override;
  const std::vector<Handle<BoxMono>>& getPlayerBoxList() const { return playerMonoList; }
  // Every living view forgets its box (the world is about to go).
  void DetachAll();
};
