/*
 * Loads an image's fields and draws it as one quad over its RectTransform, adding nothing off a
 * canvas or at zero alpha.
 */
#include "engine/ui/Image.h"

#include <SDL.h>

#include "engine/render/DrawContext.h"
#include "engine/render/DrawList.h"
#include "engine/render/RenderCache.h"
#include "engine/render/Sprite.h"
#include "engine/scene/Resources.h"
#include "engine/scene/TemplateFields.h"
#include "engine/ui/RectTransform.h"

void Image::Load(const TemplateFields& f) {
  color = f.ColorValue("color", color);
  blocksTouches = f.Bool("blocksTouches", blocksTouches);
  std::string path = f.Text("sprite");
  if (!path.empty()) sprite = Resources::LoadSprite(path);
}

void Image::Emit(DrawList& list, const DrawContext& ctx) {
  if (!ctx.onCanvas) return;
  auto* rt = object()->GetComponent<RectTransform>();
  if (!rt || color.a <= 0.0f) return;
  Rect r = rt->ScreenRect();
  Quad q;
  // The rectangle is y up and the quad y down: on a 720 pixel screen, a top edge at 700 becomes
  // 20.
  q.dest = {r.x, ctx.screenHeight - r.yMax(), r.width, r.height};
  q.color = {color.R8(), color.G8(), color.B8(), color.A8()};
  // A sprite that yields no texture falls back to the plain coloured rectangle.
  if (SDL_Texture* tex = sprite ? ctx.cache->SpriteTexture(sprite) : nullptr) {
    q.texture = tex;
    q.blend = !(sprite->opaque() && q.color.a == 255);
  } else {
    q.blend = q.color.a != 255;
  }
  list.Add(q);
}
