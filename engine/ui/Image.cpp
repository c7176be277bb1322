/*
 * Draws the object's screen rectangle as a tinted sprite or, lacking a texture, as a plain colour
 * fill. The rectangle comes from the RectTransform on the same object; without one nothing is
 * drawn.
 */
#include "engine/ui/Image.h"

#include <SDL.h>

#include "engine/render/DrawContext.h"
#include "engine/ui/RectTransform.h"
#include "engine/render/RenderCache.h"
#include "engine/scene/Resources.h"
#include "engine/render/Sprite.h"
#include "engine/scene/TemplateFields.h"

void Image::Load(const TemplateFields& f) {
  color = f.ColorValue("color", color);
  blocksTouches = f.Bool("blocksTouches", blocksTouches);
  std::string path = f.Text("sprite");
  // An empty path keeps the sprite already set.
  if (!path.empty()) sprite = Resources::LoadSprite(path);
}

void Image::DrawUI(const DrawContext& ctx) {
  auto* rt = object()->GetComponent<RectTransform>();
  if (!rt || color.a <= 0.0f) return;
  Rect r = rt->ScreenRect();
  // SDL places a rectangle by its top edge: with y 100 and height 50 on a screen 720 high, the top
  // is 720 - 150 = 570.
  SDL_FRect dst{r.x, ctx.screenHeight - r.yMax(), r.width, r.height};
  if (SDL_Texture* tex = sprite ? ctx.cache->SpriteTexture(sprite) : nullptr) {
    SDL_SetTextureColorMod(tex, color.R8(), color.G8(), color.B8());
    SDL_SetTextureAlphaMod(tex, color.A8());
    SDL_RenderCopyF(ctx.renderer, tex, nullptr, &dst);
    return;
  }
  SDL_SetRenderDrawBlendMode(ctx.renderer, SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(ctx.renderer, color.R8(), color.G8(), color.B8(), color.A8());
  SDL_RenderFillRectF(ctx.renderer, &dst);
}
