#include "engine/render/FrameRenderer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>
#include <vector>

#include <SDL.h>

#include "base/GuardedCall.h"
#include "engine/render/Camera.h"
#include "engine/render/DrawContext.h"
#include "engine/render/DrawList.h"
#include "engine/render/Drawable.h"
#include "engine/render/PixelFill.h"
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
  return d.x >= static_cast<float>(w) || d.y >= static_cast<float>(h) || d.x + d.w <= 0 || d.y + d.h <= 0 || d.w <= 0 ||
         d.h <= 0;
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

// The pixels a software renderer paints into, when they can be written to directly: the
// surface a headless renderer was made for, or a software window's surface; none while a
// texture is the target or the output is scaled or moved.
// Opaque rectangles that the clear leaves out: only large ones (a tenth of a 1080p screen),
// since cutting the clear's rows around small ones costs more than clearing beneath them
// (measured on the login view and the match), and at most this many.
constexpr int kMinCover = 200000;
constexpr std::size_t kMaxCovers = 16;

std::map<SDL_Renderer*, SDL_Surface*>& Targets() {
  static std::map<SDL_Renderer*, SDL_Surface*> targets;
  return targets;
}

SDL_Surface* DirectTarget(SDL_Renderer* r, int w, int h) {
  if (SDL_GetRenderTarget(r)) return nullptr;
  float sx = 1, sy = 1;
  SDL_RenderGetScale(r, &sx, &sy);
  SDL_Rect view{};
  SDL_RenderGetViewport(r, &view);
  if (sx != 1.0f || sy != 1.0f || view.x != 0 || view.y != 0 || view.w != w || view.h != h) return nullptr;
  if (SDL_RenderIsClipEnabled(r)) return nullptr;
  SDL_Surface* s = nullptr;
  if (auto it = Targets().find(r); it != Targets().end()) s = it->second;
  else if (SDL_Window* window = SDL_RenderGetWindow(r)) s = SDL_GetWindowSurface(window);
  if (!s || s->w != w || s->h != h || !PixelFill::Serves(s)) return nullptr;
  return s;
}

// The pixels a filled rectangle covers on a w x h target: cut to whole pixels as FillByTiles
// cuts it, and to the target (empty when it misses).
SDL_Rect FillArea(const Quad& q, int w, int h) {
  const int x0 = static_cast<int>(q.dest.x), y0 = static_cast<int>(q.dest.y);
  const int qw = std::max(static_cast<int>(q.dest.w), 1), qh = std::max(static_cast<int>(q.dest.h), 1);
  const int left = std::max(x0, 0), top = std::max(y0, 0);
  const int right = std::min(x0 + qw, w), bottom = std::min(y0 + qh, h);
  if (right <= left || bottom <= top) return {0, 0, 0, 0};
  return {left, top, right - left, bottom - top};
}

// A rectangle written straight into the target's pixels (the same pixels as FillByTiles, many
// times faster for a large translucent one). The renderer's queued work is done first, so
// that it lies beneath.
void FillDirect(SDL_Renderer* r, SDL_Surface* target, const SDL_Rect& area, Rgba8 color, bool blend) {
  if (area.w <= 0 || area.h <= 0) return;
  SDL_RenderFlush(r);
  if (blend && color.a != 255) {
    PixelFill::Blend(target, area, color.r, color.g, color.b, color.a);
  } else {
    PixelFill::Fill(target, area, color.r, color.g, color.b);
  }
}

// Clears the target to `bg` except where `covers` (opaque rectangles painted later) lie: in
// bands between the covers' top and bottom edges, the gaps between the covers of each band.
// With cached stores, unlike SDL's fill, whose stores bypass the cache: what is painted next
// reads and writes these pixels again (measured: a match frame 0.86 -> 0.49 ms).
void ClearAround(SDL_Surface* target, Rgba8 bg, std::vector<SDL_Rect>& covers) {
  std::vector<int> edges{0, target->h};
  for (const SDL_Rect& c : covers) {
    edges.push_back(c.y);
    edges.push_back(c.y + c.h);
  }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  std::sort(covers.begin(), covers.end(), [](const SDL_Rect& a, const SDL_Rect& b) { return a.x < b.x; });
  for (std::size_t e = 0; e + 1 < edges.size(); ++e) {
    const int y0 = edges[e], y1 = edges[e + 1];
    int x = 0;
    for (const SDL_Rect& c : covers) {
      if (c.y > y0 || c.y + c.h < y1) continue;  // not across this band
      if (c.x > x) {
        SDL_Rect gap{x, y0, c.x - x, y1 - y0};
        PixelFill::Fill(target, gap, bg.r, bg.g, bg.b);
      }
      x = std::max(x, c.x + c.w);
    }
    if (x < target->w) {
      SDL_Rect gap{x, y0, target->w - x, y1 - y0};
      PixelFill::Fill(target, gap, bg.r, bg.g, bg.b);
    }
  }
}

// The pixels a quad may touch, generously: whole pixels around its rectangle, or around the
// circle a turned one stays in.
SDL_Rect Touched(const Quad& q) {
  float x0 = q.dest.x, y0 = q.dest.y, x1 = q.dest.x + q.dest.w, y1 = q.dest.y + q.dest.h;
  if (q.angle != 0.0f) {
    const float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f;
    const float r = std::sqrt(q.dest.w * q.dest.w + q.dest.h * q.dest.h) * 0.5f;
    x0 = cx - r, x1 = cx + r, y0 = cy - r, y1 = cy + r;
  }
  const int l = static_cast<int>(std::floor(x0)) - 1, t = static_cast<int>(std::floor(y0)) - 1;
  const int r = static_cast<int>(std::ceil(x1)) + 1, b = static_cast<int>(std::ceil(y1)) + 1;
  return {l, t, std::max(r - l, 1), std::max(b - t, 1)};
}

// Whether no quad painted before quads[i] touches its pixels (quads up to a few hundred back:
// past that the answer is taken as no).
bool OnBackgroundOnly(const std::vector<Quad>& quads, std::size_t i, int w, int h) {
  if (i > 256) return false;
  const SDL_Rect mine = Touched(quads[i]);
  for (std::size_t j = 0; j < i; ++j) {
    const Quad& p = quads[j];
    if (Misses(p.dest, w, h) || p.color.a == 0) continue;
    const SDL_Rect other = Touched(p);
    if (SDL_HasIntersection(&mine, &other)) return false;
  }
  return true;
}

// A textured quad as an unscaled, untinted copy of a prepared texture (software renderer).
// The rectangle is cut to whole pixels as SDL cuts a copy's.
bool CopyPrepared(SDL_Renderer* r, RenderCache& cache, const Quad& q) {
  SDL_Rect dst{static_cast<int>(q.dest.x), static_cast<int>(q.dest.y), static_cast<int>(q.dest.w),
               static_cast<int>(q.dest.h)};
  SDL_Texture* t =
      cache.Prepared(q.texture, q.source, dst.w, dst.h, q.color.r, q.color.g, q.color.b, q.color.a, q.blend);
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
  const bool clears = start == 0;
  if (!clears) start -= 1;  // the covering quad itself is painted, nothing beneath it
  SDL_Surface* direct = software ? DirectTarget(renderer, list.width, list.height) : nullptr;
  // Filled rectangles written into the target: where each goes, in which colour, and whether
  // it blends. A translucent one over nothing but the background is one known colour, so
  // opaque; the clear leaves out what opaque ones cover.
  struct Direct {
    SDL_Rect area{0, 0, 0, 0};
    Rgba8 color;
    bool blend = false;
    bool used = false;
  };
  static std::vector<Direct> fills;
  static std::vector<SDL_Rect> covers;
  fills.assign(direct ? quads.size() : 0, Direct{});
  covers.clear();
  for (std::size_t i = start; direct && i < quads.size(); ++i) {
    const Quad& q = quads[i];
    if (q.texture || q.angle != 0.0f || q.color.a == 0 || Misses(q.dest, list.width, list.height)) continue;
    Direct& f = fills[i];
    f.used = true;
    f.area = FillArea(q, list.width, list.height);
    f.color = q.color;
    f.blend = q.blend && q.color.a != 255;
    if (f.blend && clears && OnBackgroundOnly(quads, i, list.width, list.height)) {
      const std::uint32_t bg = 0xff000000u | static_cast<std::uint32_t>(list.background.r) << 16 |
                               static_cast<std::uint32_t>(list.background.g) << 8 | list.background.b;
      const std::uint32_t c = PixelFill::BlendPixel(bg, q.color.r, q.color.g, q.color.b, q.color.a);
      f.color = {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c),
                 255};
      f.blend = false;
    }
    if (!f.blend && f.area.w * f.area.h >= kMinCover && covers.size() < kMaxCovers) covers.push_back(f.area);
  }
  if (clears && direct) {
    SDL_RenderFlush(renderer);
    ClearAround(direct, list.background, covers);
  } else if (clears) {
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer, list.background.r, list.background.g, list.background.b, 255);
    SDL_RenderClear(renderer);
  }
  static Batch batch;
  int tw = 0, th = 0;
  for (std::size_t i = start; i < quads.size(); ++i) {
    const Quad& q = quads[i];
    if (Misses(q.dest, list.width, list.height) || q.color.a == 0) continue;
    if (direct && fills[i].used) {
      FillDirect(renderer, direct, fills[i].area, fills[i].color, fills[i].blend);
      continue;
    }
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

void FrameRenderer::SetSoftwareTarget(SDL_Renderer* renderer, SDL_Surface* surface) {
  if (surface) Targets()[renderer] = surface;
  else Targets().erase(renderer);
}

void FrameRenderer::Draw(SDL_Renderer* renderer, RenderCache& cache, int width, int height) {
  DrawList list;
  Build(list, cache, width, height);
  Submit(renderer, list, cache);
}
