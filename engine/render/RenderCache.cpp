#include "engine/render/RenderCache.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <vector>

#include "engine/render/FontLibrary.h"
#include "engine/render/Sprite.h"

namespace {
constexpr long kKeepFrames = 180;
}

RenderCache::RenderCache(SDL_Renderer* renderer) : renderer_(renderer) {}

RenderCache::~RenderCache() {
  for (auto& [key, e] : sprites_)
    if (e.texture) SDL_DestroyTexture(e.texture);
  for (auto& [key, e] : texts_)
    if (e.texture.texture) SDL_DestroyTexture(e.texture.texture);
  for (auto& [key, t] : tiles_)
    if (t) SDL_DestroyTexture(t);
}

SDL_Texture* RenderCache::SolidTile(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  const std::uint32_t rgb = static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(g) << 8 | b;
  if (auto it = tiles_.find(rgb); it != tiles_.end()) return it->second;
  // Backdrops and panels use a handful of colours; past that, start afresh.
  if (tiles_.size() >= 32) {
    for (auto& [key, t] : tiles_)
      if (t) SDL_DestroyTexture(t);
    tiles_.clear();
    ++dropped_;
  }
  SDL_Texture* t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STATIC, kTileSize, kTileSize);
  if (t) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kTileSize) * kTileSize, 0xff000000u | rgb);
    SDL_UpdateTexture(t, nullptr, pixels.data(), kTileSize * 4);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  }
  tiles_[rgb] = t;
  return t;
}

SDL_Texture* RenderCache::SpriteTexture(const std::shared_ptr<Sprite>& sprite) {
  if (!sprite || !sprite->surface()) return nullptr;
  auto it = sprites_.find(sprite.get());
  if (it != sprites_.end()) {
    if (it->second.sprite.lock() == sprite) return it->second.texture;
    // Another sprite now lives at that address.
    if (it->second.texture) SDL_DestroyTexture(it->second.texture);
    ++dropped_;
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

void RenderCache::EndFrame() {
  ++frame_;
  for (auto it = texts_.begin(); it != texts_.end();) {
    if (frame_ - it->second.lastUsed > kKeepFrames) {
      if (it->second.texture.texture) SDL_DestroyTexture(it->second.texture.texture);
      ++dropped_;
      it = texts_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = sprites_.begin(); it != sprites_.end();) {
    if (it->second.sprite.expired()) {
      if (it->second.texture) SDL_DestroyTexture(it->second.texture);
      ++dropped_;
      it = sprites_.erase(it);
    } else {
      ++it;
    }
  }
}
