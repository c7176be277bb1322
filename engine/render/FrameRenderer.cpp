/*
 * Draws one frame in two passes. Collect walks the object tree once and splits the visible
 * components into world items and canvas graphics; Draw then sorts the world items and draws them
 * through the main camera, and the graphics go on top in the order they were found. The lists hold
 * plain pointers and live only for this call.
 */
#include "engine/render/FrameRenderer.h"

#include <SDL.h>

#include <algorithm>
#include <vector>

#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/render/DrawContext.h"
#include "engine/scene/Engine.h"
#include "base/GuardedCall.h"
#include "base/Log.h"
#include "engine/ui/Graphic.h"
#include "engine/scene/Object.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/ui/Text.h"

namespace {
struct WorldItem {
  int sortingOrder;
  int sequence;
  SpriteRenderer* sprite;
  Text* text;
};

void Collect(Object* o, bool underCanvas, std::vector<WorldItem>& world, std::vector<Graphic*>& ui) {
  // Returning here leaves out the whole subtree, not just this object.
  if (!o->activeInHierarchy() || o->isDestroyed()) return;
  // Once set, the flag is passed down, so everything below a canvas counts as canvas content at
  // any depth.
  underCanvas = underCanvas || o->GetComponent<Canvas>() != nullptr;
  for (auto& c : o->components()) {
    if (!c->enabled() || c->destroyRequested()) continue;
    if (underCanvas) {
      if (auto* g = dynamic_cast<Graphic*>(c.get())) ui.push_back(g);
    } else if (auto* s = dynamic_cast<SpriteRenderer*>(c.get())) {
      world.push_back({s->sortingOrder, static_cast<int>(world.size()), s, nullptr});
    } else if (auto* t = dynamic_cast<Text*>(c.get())) {
      world.push_back({t->sortingOrder, static_cast<int>(world.size()), nullptr, t});
    }
  }
  for (auto& child : o->children()) Collect(child.get(), underCanvas, world, ui);
}
}  // namespace

void FrameRenderer::Draw(SDL_Renderer* renderer, RenderCache& cache, int width, int height) {
  Engine& engine = Engine::Get();
  DrawContext ctx;
  ctx.renderer = renderer;
  ctx.cache = &cache;
  ctx.screenWidth = width;
  ctx.screenHeight = height;
  Camera* cam = Camera::main();
  Color bg = cam ? cam->background : Color::black();
  if (cam) {
    ctx.cameraPosition = cam->object()->position().xy();
    ctx.pixelsPerWorldUnit = cam->PixelsPerUnit();
  }
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer, bg.R8(), bg.G8(), bg.B8(), 255);
  SDL_RenderClear(renderer);

  std::vector<WorldItem> world;
  std::vector<Graphic*> ui;
  for (Object* root : engine.RootsInDrawOrder()) Collect(root, false, world, ui);
  // Without a camera there is no world mapping, so the world pass is skipped; the canvases are
  // still drawn over black.
  if (cam) {
    // The sort must be stable: items with equal sortingOrder keep their tree order.
    std::stable_sort(world.begin(), world.end(),
                     [](const WorldItem& a, const WorldItem& b) { return a.sortingOrder < b.sortingOrder; });
    for (auto& item : world) {
      GuardedCall("draw", {}, [&] {
        if (item.sprite) item.sprite->Draw(ctx);
        else item.text->DrawWorld(ctx);
      });
    }
  }
  for (Graphic* g : ui) {
    GuardedCall("draw", {}, [&] { g->DrawUI(ctx); });
  }
}
