#include "engine/render/RenderCache.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include "engine/render/FontLibrary.h"
#include "engine/render/Sprite.h"

namespace {
constexpr long kKeepFrames = 180;

// Drops the text textures not drawn for kKeepFrames frames.
template <class Map>
void DropUnused(Map& entries, long frame) {
  for (auto it = entries.begin(); it != entries.end();) {
    if (frame - it->second.lastUsed > kKeepFrames) {
      if (it->second.texture.texture) SDL_DestroyTexture(it->second.texture.texture);
      it = entries.erase(it);
    } else {
      ++it;
    }
  }
}
}

RenderCache::RenderCache(SDL_Renderer* renderer) : renderer_(renderer) {}

RenderCache::~RenderCache() {
  for (auto& [key, e] : sprites_)
    if (e.texture) SDL_DestroyTexture(e.texture);
  for (auto& [key, e] : texts_)
    if (e.texture.texture) SDL_DestroyTexture(e.texture.texture);
  for (auto& [key, e] : outlines_)
    if (e.texture.texture) SDL_DestroyTexture(e.texture.texture);
}

SDL_Texture* RenderCache::SpriteTexture(const std::shared_ptr<Sprite>& sprite) {
  if (!sprite || !sprite->surface()) return nullptr;
  auto it = sprites_.find(sprite.get());
  if (it != sprites_.end()) {
    if (it->second.sprite.lock() == sprite) return it->second.texture;
    // Another sprite now lives at that address.
    if (it->second.texture) SDL_DestroyTexture(it->second.texture);
    sprites_.erase(it);
  }
  SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer_, sprite->surface());
  if (texture) SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  sprites_[sprite.get()] = {sprite, texture};
  return texture;
}

RenderCache::TextTexture RenderCache::Text(const std::string& text, const std::string& family,
                                           int pixelSize, int wrapWidth, int column) {
  TextKey key{text, family, pixelSize, wrapWidth, column};
  if (auto it = texts_.find(key); it != texts_.end()) {
    it->second.lastUsed = frame_;
    return it->second.texture;
  }
  TextEntry entry;
  entry.lastUsed = frame_;
  if (TTF_Font* font = FontLibrary::FontFor(text, family, pixelSize)) {
    TTF_SetFontWrappedAlign(font, column == 1 ? TTF_WRAPPED_ALIGN_CENTER
                                  : column == 2 ? TTF_WRAPPED_ALIGN_RIGHT
                                                : TTF_WRAPPED_ALIGN_LEFT);
    SDL_Surface* surface = TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), SDL_Color{255, 255, 255, 255},
                                                          static_cast<Uint32>(wrapWidth));
    if (surface) {
      entry.texture.texture = SDL_CreateTextureFromSurface(renderer_, surface);
      entry.texture.width = surface->w;
      entry.texture.height = surface->h;
      if (entry.texture.texture) SDL_SetTextureBlendMode(entry.texture.texture, SDL_BLENDMODE_BLEND);
      SDL_FreeSurface(surface);
    }
  }
  texts_[key] = entry;
  return entry.texture;
}

RenderCache::TextTexture RenderCache::OutlineText(const std::string& text, const std::string& family,
                                                  int pixelSize, int wrapWidth, int column, int outline,
                                                  std::uint32_t rgba) {
  OutlineKey key{text, family, pixelSize, wrapWidth, column, outline, rgba};
  if (auto it = outlines_.find(key); it != outlines_.end()) {
    it->second.lastUsed = frame_;
    return it->second.texture;
  }
  TextEntry entry;
  entry.lastUsed = frame_;
  TTF_Font* font = FontLibrary::FontFor(text, family, pixelSize);
  if (font && outline > 0) {
    TTF_SetFontWrappedAlign(font, column == 1 ? TTF_WRAPPED_ALIGN_CENTER
                                  : column == 2 ? TTF_WRAPPED_ALIGN_RIGHT
                                                : TTF_WRAPPED_ALIGN_LEFT);
    const Uint8 r = static_cast<Uint8>(rgba >> 24), g = static_cast<Uint8>(rgba >> 16), b = static_cast<Uint8>(rgba >> 8),
                a = static_cast<Uint8>(rgba);
    SDL_Surface* glyphs = TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), SDL_Color{255, 255, 255, 255},
                                                         static_cast<Uint32>(wrapWidth));
    SDL_Surface* out = glyphs ? SDL_CreateRGBSurfaceWithFormat(0, glyphs->w + 2 * outline, glyphs->h + 2 * outline, 32,
                                                                SDL_PIXELFORMAT_RGBA32)
                              : nullptr;
    if (out) {
      SDL_FillRect(out, nullptr, SDL_MapRGBA(out->format, r, g, b, 0));
      SDL_SetSurfaceBlendMode(glyphs, SDL_BLENDMODE_BLEND);
      // The rim: the glyphs in the rim's colour and opacity, eight times around...
      SDL_SetSurfaceColorMod(glyphs, r, g, b);
      SDL_SetSurfaceAlphaMod(glyphs, a);
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          if (dx == 0 && dy == 0) continue;
          SDL_Rect at{outline + dx * outline, outline + dy * outline, glyphs->w, glyphs->h};
          SDL_BlitSurface(glyphs, nullptr, out, &at);
        }
      // ...then the glyphs themselves, white, on top.
      SDL_SetSurfaceColorMod(glyphs, 255, 255, 255);
      SDL_SetSurfaceAlphaMod(glyphs, 255);
      SDL_Rect at{outline, outline, glyphs->w, glyphs->h};
      SDL_BlitSurface(glyphs, nullptr, out, &at);
      entry.texture.texture = SDL_CreateTextureFromSurface(renderer_, out);
      entry.texture.width = out->w;
      entry.texture.height = out->h;
      if (entry.texture.texture) SDL_SetTextureBlendMode(entry.texture.texture, SDL_BLENDMODE_BLEND);
      SDL_FreeSurface(out);
    }
    if (glyphs) SDL_FreeSurface(glyphs);
  }
  outlines_[key] = entry;
  return entry.texture;
}

void RenderCache::EndFrame() {
  ++frame_;
  DropUnused(texts_, frame_);
  DropUnused(outlines_, frame_);
  for (auto it = sprites_.begin(); it != sprites_.end();) {
    if (it->second.sprite.expired()) {
      if (it->second.texture) SDL_DestroyTexture(it->second.texture);
      it = sprites_.erase(it);
    } else {
      ++it;
    }
  }
}
