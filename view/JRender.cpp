/*
 * Creates a view for each added box and passes OpUpdate, RenderUpdate and DetachAll on to the
 * living views, players before the rest.
 */
#include "view/JRender.h"

#include "engine/scene/Time.h"
#include "sim/Box.h"

void JRender::AddBox(Box* box) {
  BoxMono* view = BoxMono::New(box);
  if (box->boxType == BOX_TYPE::player) {
    playerMonoList.emplace_back(view);
  } else {
    staticMonoList.emplace_back(view);
  }
}

namespace {
// The lengths are read again after each view: a view operation may add views.
template <class F>
void Walk(std::vector<Handle<BoxMono>>& players, std::vector<Handle<BoxMono>>& statics, F f) {
  // Indexed rather than iterated, since an append made inside f may reallocate the vector and
  // invalidate iterators.
  for (size_t i = 0; i < players.size(); ++i)
    if (BoxMono* v = players[i].get()) f(*v);
  for (size_t i = 0; i < statics.size(); ++i)
    if (BoxMono* v = statics[i].get()) f(*v);
}
}  // namespace

void JRender::OpUpdate() {
  Walk(playerMonoList, staticMonoList, [](BoxMono& v) { v.OpUpdate(); });
}

void JRender::RenderUpdate() {
  // Stored before the walk, so a view reading it gets this frame's time.
  BoxMono::passTime = Time::time();
  Walk(playerMonoList, staticMonoList, [](BoxMono& v) { v.RenderUpdate(); });
}

void JRender::DetachAll() {
  Walk(playerMonoList, staticMonoList, [](BoxMono& v) { v.Detach(); });
}
