/*
 * Turns a sprite component into at most one Quad per Emit call. Load fills the fields from a
 * template; Emit works out size, mirroring and screen position from the object's transform, and
 * leaves early when there is nothing to see. What remains goes to the draw list either as a plain
 * coloured rectangle or as a textured quad.
 */
#include "engine/render/SpriteRenderer.h"

#include <cmath>

#include <SDL.h>

#include "engine/render/DrawContext.h"
#include "engine/render/DrawList.h"
#include "engine/render/RenderCache.h"
#include "engine/render/Sprite.h"
#include "engine/scene/Resources.h"
#include "engine/scene/TemplateFields.h"

// An empty sprite path keeps the present sprite, and the present values of the other fields serve
// as their fallbacks.
void SpriteRenderer::Load(const TemplateFields& f) {
  std::string path = f.Text("sprite");
  float ppu = f.Number("pixelsPerUnit", 100.0f);
  if (!path.empty()) sprite = Resources::LoadSprite(path, ppu);
  flipX = f.Bool("flipX", flipX);
  color = f.ColorValue("color", color);
  sortingOrder = f.Int("sortingOrder", sortingOrder);
}

void SpriteRenderer::Emit(DrawList& list, const DrawContext& ctx) {
  if (ctx.onCanvas || !sprite || color.a <= 0.0f) return;
  SDL_Texture* tex = ctx.cache->SpriteTexture(sprite);
  if (!tex) return;
  Vector3 scale = object()->lossyScale();
  float w = sprite->worldWidth() * scale.x * ctx.pixelsPerWorldUnit;
  float h = sprite->worldHeight() * scale.y * ctx.pixelsPerWorldUnit;
  // A negative scale mirrors, and together with flipX it cancels out: flipX true and w = -40 give
  // no flip. The signs must be read before abs removes them.
  bool flipH = flipX != (w < 0);
  bool flipV = h < 0;
  w = std::abs(w);
  h = std::abs(h);
  if (w < 0.01f || h < 0.01f) return;
  Vector2 c = ctx.WorldToScreen(object()->position().xy());
  if (c.x + w < 0 || c.x - w > ctx.screenWidth || c.y + h < 0 || c.y - h > ctx.screenHeight) return;
  Quad q;
  // The centre has y up from the bottom, dest is a top-left corner with y down: height 600, c.y
  // 100 and h 40 give a top of 480.
  q.dest = {c.x - w * 0.5f, ctx.screenHeight - c.y - h * 0.5f, w, h};
  q.order = sortingOrder;
  float angle = object()->rotation();
  if (sprite->width() == 1 && sprite->height() == 1 && angle == 0.0f) {
    // A one-pixel sprite (the built-in square) is a filled rectangle: the software renderer
    // fills much faster than it stretches a texture.
    SDL_Surface* px = sprite->surface();
    Uint8 r, g, b, a;
    SDL_GetRGBA(*static_cast<Uint32*>(px->pixels), px->format, &r, &g, &b, &a);
    // Tints by hand, since no texture is drawn: a pixel channel of 200 with a tint of 128 gives
    // 200 * 128 / 255 = 100.
    q.color = {static_cast<Uint8>(r * color.R8() / 255), static_cast<Uint8>(g * color.G8() / 255),
               static_cast<Uint8>(b * color.B8() / 255), static_cast<Uint8>(a * color.A8() / 255)};
    q.blend = q.color.a != 255;
    list.Add(q);
    return;
  }
  q.texture = tex;
  q.color = {color.R8(), color.G8(), color.B8(), color.A8()};
  // Blending is skipped only when both the pixels and the tint are fully opaque.
  q.blend = !(sprite->opaque() && q.color.a == 255);
  q.flip = static_cast<std::uint8_t>((flipH ? SDL_FLIP_HORIZONTAL : 0) | (flipV ? SDL_FLIP_VERTICAL : 0));
  // SDL turns clockwise on a y-down screen; our degrees turn counter-clockwise, y up.
  q.angle = -angle;
  list.Add(q);
}
