#include "engine/render/FrameRenderer.h"

#include <SDL.h>

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "base/GuardedCall.h"
#include "engine/render/Camera.h"
#include "engine/render/DrawContext.h"
#include "engine/render/DrawList.h"
#include "engine/render/Drawable.h"
#include "engine/render/RenderCache.h"
#include "engine/scene/Engine.h"
#include "engine/scene/Object.h"
#include "engine/ui/Canvas.h"

namespace {

// The registry in tree order, and what it was worked out from.
struct Order {
  std::vector<Drawable*> drawables;
  unsigned long structure = ~0ul;
  unsigned long registry = ~0ul;
};

Order& CachedOrder() {
  static Order order;
  return order;
}

struct Place {
  long index = 0;
  bool onCanvas = false;
};

void Number(const Object* o, bool onCanvas, long& next, std::unordered_map<const Object*, Place>& places) {
  if (!o->activeInHierarchy()) return;  // nothing below an inactive object is registered
  onCanvas = onCanvas || o->GetComponent<Canvas>() != nullptr;
  places[o] = {next++, onCanvas};
  for (auto& child : o->children()) Number(child.get(), onCanvas, next, places);
}

}  // namespace

void FrameRenderer::Reset() { CachedOrder() = Order{}; }

void FrameRenderer::Build(DrawList& list, RenderCache& cache, int width, int height) {
  Engine& engine = Engine::Get();
  Order& order = CachedOrder();
  if (order.structure != Object::StructureChanges() || order.registry != Drawable::RegistryChanges()) {
    std::unordered_map<const Object*, Place> places;
    long next = 0;
    for (Object* root : engine.RootsInDrawOrder()) Number(root, false, next, places);
    order.drawables = Drawable::Registered();
    for (Drawable* d : order.drawables) {
      auto it = places.find(d->object());
      Place p = it != places.end() ? it->second : Place{next, false};
      long slot = 0;
      const auto& comps = d->object()->components();
      for (std::size_t i = 0; i < comps.size(); ++i)
        if (comps[i].get() == d) slot = static_cast<long>(i);
      d->treeOrder_ = p.index * 4096 + std::min(slot, 4095l);
      d->onCanvas_ = p.onCanvas;
    }
    std::sort(order.drawables.begin(), order.drawables.end(),
              [](const Drawable* a, const Drawable* b) { return a->treeOrder_ < b->treeOrder_; });
    order.structure = Object::StructureChanges();
    order.registry = Drawable::RegistryChanges();
  }

  DrawContext ctx;
  ctx.cache = &cache;
  ctx.screenWidth = width;
  ctx.screenHeight = height;
  Camera* cam = Camera::main();
  Color bg = cam ? cam->background : Color::black();
  if (cam) {
    ctx.cameraPosition = cam->object()->position().xy();
    ctx.pixelsPerWorldUnit = cam->PixelsPerUnit();
  }
  list.Clear();
  list.background = {bg.R8(), bg.G8(), bg.B8(), 255};
  list.width = width;
  list.height = height;

  auto draws = [](const Drawable* d) {
    return d->enabled() && !d->destroyRequested() && !d->object()->isDestroyed() && d->object()->activeInHierarchy();
  };
  if (cam) {
    ctx.onCanvas = false;
    for (Drawable* d : order.drawables)
      if (!d->onCanvas_ && draws(d)) GuardedCall("draw", {}, [&] { d->Emit(list, ctx); });
    list.SortByOrder(0);
  }
  ctx.onCanvas = true;
  for (Drawable* d : order.drawables)
    if (d->onCanvas_ && draws(d)) GuardedCall("draw", {}, [&] { d->Emit(list, ctx); });
}

namespace {

bool Misses(const SDL_FRect& d, int w, int h) {
  return d.x >= static_cast<float>(w) || d.y >= static_cast<float>(h) || d.x + d.w <= 0 || d.y + d.h <= 0 ||
         d.w <= 0 || d.h <= 0;
}

bool CoversScreen(const Quad& q, int w, int h) {
  return !q.blend && q.angle == 0.0f && q.color.a == 255 && q.dest.x <= 0 && q.dest.y <= 0 &&
         q.dest.x + q.dest.w >= static_cast<float>(w) && q.dest.y + q.dest.h >= static_cast<float>(h);
}

bool Single(const Quad& q) { return q.angle != 0.0f || q.flip != 0; }

struct Batch {
  std::vector<SDL_Vertex> vertices;
  std::vector<int> indices;
  SDL_Texture* texture = nullptr;
  bool blend = true;

  void Add(const Quad& q, int tw, int th) {
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    if (texture && q.source.w > 0 && q.source.h > 0 && tw > 0 && th > 0) {
      u0 = static_cast<float>(q.source.x) / static_cast<float>(tw);
      v0 = static_cast<float>(q.source.y) / static_cast<float>(th);
      u1 = static_cast<float>(q.source.x + q.source.w) / static_cast<float>(tw);
      v1 = static_cast<float>(q.source.y + q.source.h) / static_cast<float>(th);
    }
    SDL_Color c{q.color.r, q.color.g, q.color.b, q.color.a};
    int base = static_cast<int>(vertices.size());
    float x0 = q.dest.x, y0 = q.dest.y, x1 = q.dest.x + q.dest.w, y1 = q.dest.y + q.dest.h;
    vertices.push_back({{x0, y0}, c, {u0, v0}});
    vertices.push_back({{x1, y0}, c, {u1, v0}});
    vertices.push_back({{x1, y1}, c, {u1, v1}});
    vertices.push_back({{x0, y1}, c, {u0, v1}});
    for (int i : {0, 1, 2, 0, 2, 3}) indices.push_back(base + i);
  }

  void Flush(SDL_Renderer* r) {
    if (indices.empty()) return;
    SDL_BlendMode mode = blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE;
    if (texture) {
      SDL_SetTextureBlendMode(texture, mode);
      SDL_SetTextureColorMod(texture, 255, 255, 255);
      SDL_SetTextureAlphaMod(texture, 255);
    } else {
      SDL_SetRenderDrawBlendMode(r, mode);
    }
    SDL_RenderGeometry(r, texture, vertices.data(), static_cast<int>(vertices.size()), indices.data(),
                       static_cast<int>(indices.size()));
    vertices.clear();
    indices.clear();
  }
};

// A rectangle as unscaled copies of a solid tile (with an alpha modulation when it blends):
// in the software renderer that is a plain row copy, or a fast blend, where SDL's blended
// fill goes pixel by pixel and its plain fill through uncached stores that small rectangles
// pay dearly for. The rectangle is cut to whole pixels as SDL cuts a fill.
bool FillByTiles(SDL_Renderer* r, RenderCache& cache, const Quad& q, int screenW, int screenH) {
  SDL_Texture* tile = cache.SolidTile(q.color.r, q.color.g, q.color.b);
  if (!tile) return false;
  const int n = RenderCache::kTileSize;
  const int x0 = static_cast<int>(q.dest.x), y0 = static_cast<int>(q.dest.y);
  const int w = std::max(static_cast<int>(q.dest.w), 1), h = std::max(static_cast<int>(q.dest.h), 1);
  // Only the part on the screen: a box far wider than the screen costs no more than the screen.
  const int left = std::max(x0, 0), top = std::max(y0, 0);
  const int right = std::min(x0 + w, screenW), bottom = std::min(y0 + h, screenH);
  SDL_SetTextureBlendMode(tile, q.blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
  SDL_SetTextureAlphaMod(tile, q.blend ? q.color.a : 255);
  for (int y = top; y < bottom; y += n)
    for (int x = left; x < right; x += n) {
      SDL_Rect src{0, 0, std::min(n, right - x), std::min(n, bottom - y)};
      SDL_Rect dst{x, y, src.w, src.h};
      SDL_RenderCopy(r, tile, &src, &dst);
    }
  return true;
}

// A textured quad as an unscaled, untinted copy of a prepared texture (software renderer).
// The rectangle is cut to whole pixels as SDL cuts a copy's.
bool CopyPrepared(SDL_Renderer* r, RenderCache& cache, const Quad& q) {
  SDL_Rect dst{static_cast<int>(q.dest.x), static_cast<int>(q.dest.y), static_cast<int>(q.dest.w),
               static_cast<int>(q.dest.h)};
  SDL_Texture* t = cache.Prepared(q.texture, q.source, dst.w, dst.h, q.color.r, q.color.g, q.color.b, q.color.a, q.blend);
  if (!t) return false;
  SDL_RenderCopy(r, t, nullptr, &dst);
  return true;
}


void DrawSingle(SDL_Renderer* r, const Quad& q) {
  SDL_BlendMode mode = q.blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE;
  if (!q.texture) {
    SDL_SetRenderDrawBlendMode(r, mode);
    SDL_SetRenderDrawColor(r, q.color.r, q.color.g, q.color.b, q.color.a);
    SDL_RenderFillRectF(r, &q.dest);
    return;
  }
  SDL_SetTextureBlendMode(q.texture, mode);
  SDL_SetTextureColorMod(q.texture, q.color.r, q.color.g, q.color.b);
  SDL_SetTextureAlphaMod(q.texture, q.color.a);
  const SDL_Rect* src = q.source.w > 0 && q.source.h > 0 ? &q.source : nullptr;
  if (q.angle == 0.0f && q.flip == 0) SDL_RenderCopyF(r, q.texture, src, &q.dest);
  else SDL_RenderCopyExF(r, q.texture, src, &q.dest, q.angle, nullptr, static_cast<SDL_RendererFlip>(q.flip));
}

}  // namespace

void FrameRenderer::Submit(SDL_Renderer* renderer, const DrawList& list, RenderCache& cache) {
  const auto& quads = list.quads();
  SDL_RendererInfo info{};
  const bool software = SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
  std::size_t start = 0;
  for (std::size_t i = quads.size(); i-- > 0;) {
    if (CoversScreen(quads[i], list.width, list.height)) {
      start = i + 1;
      break;
    }
  }
  if (start == 0) {
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer, list.background.r, list.background.g, list.background.b, 255);
    SDL_RenderClear(renderer);
  } else {
    start -= 1;  // the covering quad itself is painted, nothing beneath it
  }
  static Batch batch;
  int tw = 0, th = 0;
  for (std::size_t i = start; i < quads.size(); ++i) {
    const Quad& q = quads[i];
    if (Misses(q.dest, list.width, list.height) || q.color.a == 0) continue;
    if (software && !q.texture && q.angle == 0.0f) {
      batch.Flush(renderer);
      if (FillByTiles(renderer, cache, q, list.width, list.height)) continue;
    }
    if (software && q.texture && !Single(q)) {
      batch.Flush(renderer);
      if (CopyPrepared(renderer, cache, q)) continue;
    }
    // SDL's software renderer rasterises geometry triangle by triangle, pixel by pixel:
    // there every quad goes on its own, as a copy or a fill.
    if (Single(q) || software) {
      batch.Flush(renderer);
      DrawSingle(renderer, q);
      continue;
    }
    if (q.texture != batch.texture || q.blend != batch.blend) {
      batch.Flush(renderer);
      batch.texture = q.texture;
      batch.blend = q.blend;
      if (q.texture) SDL_QueryTexture(q.texture, nullptr, nullptr, &tw, &th);
    }
    batch.Add(q, tw, th);
  }
  batch.Flush(renderer);
  batch.texture = nullptr;
}

void FrameRenderer::Draw(SDL_Renderer* renderer, RenderCache& cache, int width, int height) {
  DrawList list;
  Build(list, cache, width, height);
  Submit(renderer, list, cache);
}
