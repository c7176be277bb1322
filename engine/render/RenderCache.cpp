/*
 * Keeps textures for reuse across frames: sprites, white text, rimmed text, solid tiles, and
 * scaled, tinted copies of the first three. The map sources_ leads from a texture to the surface
 * it was made from, which Prepared needs to build a copy. Textures are keyed by address there and
 * in prepared_, so Forget has to run before a sprite or text texture is destroyed during the
 * cache's life. EndFrame advances the frame count that the lastUsed stamps are measured against,
 * then drops what has gone stale.
 */
#include "engine/render/RenderCache.h"

#include <vector>

#include <SDL.h>
#include <SDL_ttf.h>

#include "engine/render/FontLibrary.h"
#include "engine/render/Sprite.h"

namespace {
constexpr long kKeepFrames = 180;
// Prepared copies are dropped sooner: a sprite that changes size makes a new one each frame.
constexpr long kKeepPreparedFrames = 30;
// Counted in pixels, 8388608 in all: four 1920 x 1080 copies fit, a fifth does not.
constexpr long kPreparedPixelBudget = 8L << 20;

// A text's lines in white, aligned within the wrap width as `column` says.
SDL_Surface* WhiteLines(TTF_Font* font, const std::string& text, int wrapWidth, int column) {
  // Alignment is a setting of the font, not an argument of the render call, so it is set again for
  // each text.
  TTF_SetFontWrappedAlign(font, column == 1   ? TTF_WRAPPED_ALIGN_CENTER
                                : column == 2 ? TTF_WRAPPED_ALIGN_RIGHT
                                              : TTF_WRAPPED_ALIGN_LEFT);
  // White lets a later colour modulation give any tint. The caller owns the surface, which is null
  // on failure.
  return TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), SDL_Color{255, 255, 255, 255},
                                        static_cast<Uint32>(wrapWidth));
}
}  // namespace

RenderCache::RenderCache(SDL_Renderer* renderer) : renderer_(renderer) {}

// Has to run before the renderer is destroyed, since SDL destroys a renderer's textures along with
// it.
RenderCache::~RenderCache() {
  for (auto& [key, e] : sprites_)
    if (e.texture) SDL_DestroyTexture(e.texture);
  for (auto& [key, e] : texts_)
    if (e.texture.texture) SDL_DestroyTexture(e.texture.texture);
  for (auto& [key, t] : tiles_)
    if (t) SDL_DestroyTexture(t);
  for (auto& [key, e] : prepared_)
    if (e.texture) SDL_DestroyTexture(e.texture);
  // The text textures are already gone; their addresses serve only as keys to the surfaces, which
  // the cache owns. Sprite surfaces are not freed here, as they are only borrowed.
  for (auto& [key, e] : texts_)
    if (e.texture.texture) SDL_FreeSurface(sources_[e.texture.texture]);
  for (auto& [key, e] : outlines_) {
    if (!e.texture.texture) continue;
    SDL_FreeSurface(sources_[e.texture.texture]);
    SDL_DestroyTexture(e.texture.texture);
  }
}

// Drops the source entry and the copies made from this texture, so that a later texture at the
// same address cannot match them. The texture itself and its source surface are left for the
// caller to release.
void RenderCache::Forget(SDL_Texture* texture) {
  sources_.erase(texture);
  for (auto it = prepared_.begin(); it != prepared_.end();) {
    if (std::get<0>(it->first) == texture) {
      SDL_DestroyTexture(it->second.texture);
      preparedPixels_ -= it->second.pixels;
      it = prepared_.erase(it);
    } else {
      ++it;
    }
  }
}

// Returns null whenever no copy can be had, and the caller then draws the quad another way.
// Failures are not remembered, so the next call tries again.
SDL_Texture* RenderCache::Prepared(SDL_Texture* texture, const SDL_Rect& source, int w, int h, std::uint8_t r,
                                   std::uint8_t g, std::uint8_t b, std::uint8_t a, bool blend) {
  if (w <= 0 || h <= 0) return nullptr;
  const std::uint32_t rgba = static_cast<std::uint32_t>(r) << 24 | static_cast<std::uint32_t>(g) << 16 |
                             static_cast<std::uint32_t>(b) << 8 | a;
  // The blend flag is part of the key because the mode is set on the copy once, when it is made.
  PreparedKey key{texture, source.x, source.y, source.w, source.h, w, h, rgba, blend};
  if (auto it = prepared_.find(key); it != prepared_.end()) {
    it->second.lastUsed = frame_;
    return it->second.texture;
  }
  auto src = sources_.find(texture);
  if (src == sources_.end() || !src->second) return nullptr;
  const long pixels = static_cast<long>(w) * h;
  // A full budget evicts nothing: new copies are refused until EndFrame or Forget releases old
  // ones.
  if (preparedPixels_ + pixels > kPreparedPixelBudget) return nullptr;
  SDL_Surface* from = src->second;
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!out) return nullptr;
  // A plain copy with the tint applied, sampled as a scaled blit samples.
  SDL_BlendMode mode = SDL_BLENDMODE_NONE;
  SDL_GetSurfaceBlendMode(from, &mode);
  // Without blending, the source's alpha is copied into the empty surface instead of being mixed
  // with it.
  SDL_SetSurfaceBlendMode(from, SDL_BLENDMODE_NONE);
  SDL_SetSurfaceColorMod(from, r, g, b);
  SDL_SetSurfaceAlphaMod(from, a);
  SDL_Rect whole{0, 0, w, h};
  int failed = SDL_BlitScaled(from, source.w > 0 && source.h > 0 ? &source : nullptr, out, &whole);
  // The source surface serves other copies too, so this copy's tint must not stay on it.
  SDL_SetSurfaceColorMod(from, 255, 255, 255);
  SDL_SetSurfaceAlphaMod(from, 255);
  SDL_SetSurfaceBlendMode(from, mode);
  SDL_Texture* made = failed == 0 ? SDL_CreateTextureFromSurface(renderer_, out) : nullptr;
  SDL_FreeSurface(out);
  if (!made) return nullptr;
  SDL_SetTextureBlendMode(made, blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
  prepared_[key] = {made, frame_, pixels};
  preparedPixels_ += pixels;
  return made;
}

SDL_Texture* RenderCache::SolidTile(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  const std::uint32_t rgb = static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(g) << 8 | b;
  // A null tile is remembered as well, so a colour that failed is not tried again until the map is
  // emptied.
  if (auto it = tiles_.find(rgb); it != tiles_.end()) return it->second;
  // Backdrops and panels use a handful of colours; past that, start afresh.
  if (tiles_.size() >= 32) {
    // This destroys tiles returned earlier, so a caller may use a tile only until it asks for the
    // next one.
    for (auto& [key, t] : tiles_)
      if (t) SDL_DestroyTexture(t);
    tiles_.clear();
    ++dropped_;
  }
  // The format has no alpha; a translucent fill comes from the alpha modulation the caller sets on
  // the tile.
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
    // The key is a bare address, which a new sprite can take over after the old one dies; the weak
    // pointer tells them apart.
    if (it->second.sprite.lock() == sprite) return it->second.texture;
    // Another sprite now lives at that address.
    Forget(it->second.texture);
    if (it->second.texture) SDL_DestroyTexture(it->second.texture);
    ++dropped_;
    sprites_.erase(it);
  }
  SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer_, sprite->surface());
  if (texture) {
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    // Borrowed from the sprite: the cache never frees this surface.
    sources_[texture] = sprite->surface();
  }
  sprites_[sprite.get()] = {sprite, texture};
  return texture;
}

RenderCache::TextTexture RenderCache::Text(const std::string& text, const std::string& family, int pixelSize,
                                           int wrapWidth, int column) {
  TextKey key{text, family, pixelSize, wrapWidth, column};
  if (auto it = texts_.find(key); it != texts_.end()) {
    it->second.lastUsed = frame_;
    return it->second.texture;
  }
  TextEntry entry;
  entry.lastUsed = frame_;
  if (TTF_Font* font = FontLibrary::FontFor(text, family, pixelSize))
    if (SDL_Surface* surface = WhiteLines(font, text, wrapWidth, column)) entry.texture = Adopt(surface);
  // A failed rendering is stored too, with a null texture, so it is not repeated every frame while
  // the text stays in use.
  texts_[key] = entry;
  return entry.texture;
}

// Takes over the surface: it is kept in sources_ if the texture was made and freed at once if not,
// so callers must not free it. The size is read first, as the surface may be gone by the end.
RenderCache::TextTexture RenderCache::Adopt(SDL_Surface* surface) {
  TextTexture t;
  t.texture = SDL_CreateTextureFromSurface(renderer_, surface);
  t.width = surface->w;
  t.height = surface->h;
  if (t.texture) {
    SDL_SetTextureBlendMode(t.texture, SDL_BLENDMODE_BLEND);
    sources_[t.texture] = surface;  // kept for prepared copies
  } else {
    SDL_FreeSurface(surface);
  }
  return t;
}

template <class Key>
void RenderCache::DropUnused(std::map<Key, TextEntry>& entries) {
  for (auto it = entries.begin(); it != entries.end();) {
    if (frame_ - it->second.lastUsed > kKeepFrames) {
      if (SDL_Texture* t = it->second.texture.texture) {
        // The surface is freed before Forget, which erases the only pointer to it.
        SDL_FreeSurface(sources_[t]);
        Forget(t);
        SDL_DestroyTexture(t);
      }
      ++dropped_;
      it = entries.erase(it);
    } else {
      ++it;
    }
  }
}

// The result is larger than the plain text by the outline on every side: 100 x 20 glyphs with an
// outline of 3 give 106 x 26, the white text starting at (3, 3). Without a font or a positive
// outline, an empty entry is cached.
RenderCache::TextTexture RenderCache::OutlineText(const std::string& text, const std::string& family, int pixelSize,
                                                  int wrapWidth, int column, int outline, std::uint32_t rgba) {
  OutlineKey key{text, family, pixelSize, wrapWidth, column, outline, rgba};
  if (auto it = outlines_.find(key); it != outlines_.end()) {
    it->second.lastUsed = frame_;
    return it->second.texture;
  }
  TextEntry entry;
  entry.lastUsed = frame_;
  TTF_Font* font = FontLibrary::FontFor(text, family, pixelSize);
  if (font && outline > 0) {
    const Uint8 r = static_cast<Uint8>(rgba >> 24), g = static_cast<Uint8>(rgba >> 16),
                b = static_cast<Uint8>(rgba >> 8), a = static_cast<Uint8>(rgba);
    SDL_Surface* glyphs = WhiteLines(font, text, wrapWidth, column);
    SDL_Surface* out = glyphs ? SDL_CreateRGBSurfaceWithFormat(0, glyphs->w + 2 * outline, glyphs->h + 2 * outline, 32,
                                                               SDL_PIXELFORMAT_ARGB8888)
                              : nullptr;
    if (out) {
      // Transparent, yet in the rim's colour: blending mixes in the colour beneath even at alpha
      // 0, and black would darken the soft edges.
      SDL_FillRect(out, nullptr, SDL_MapRGBA(out->format, r, g, b, 0));
      SDL_SetSurfaceBlendMode(glyphs, SDL_BLENDMODE_BLEND);
      // The rim: the glyphs in the rim's colour and opacity, eight times around...
      SDL_SetSurfaceColorMod(glyphs, r, g, b);
      // Overlapping copies add up, so a translucent rim grows denser where they meet: two at 128
      // give about 192.
      SDL_SetSurfaceAlphaMod(glyphs, a);
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          if (dx == 0 && dy == 0) continue;
          // With an outline of 3 the offsets are 0, 3 and 6, which just fit the enlarged surface.
          SDL_Rect at{outline + dx * outline, outline + dy * outline, glyphs->w, glyphs->h};
          SDL_BlitSurface(glyphs, nullptr, out, &at);
        }
      // ...then the glyphs themselves, white, on top.
      SDL_SetSurfaceColorMod(glyphs, 255, 255, 255);
      SDL_SetSurfaceAlphaMod(glyphs, 255);
      SDL_Rect at{outline, outline, glyphs->w, glyphs->h};
      SDL_BlitSurface(glyphs, nullptr, out, &at);
      entry.texture = Adopt(out);
    }
    // Only the glyphs are freed here, even when the larger surface could not be made; Adopt has
    // taken charge of the other.
    if (glyphs) SDL_FreeSurface(glyphs);
  }
  outlines_[key] = entry;
  return entry.texture;
}

void RenderCache::EndFrame() {
  // Counting comes first, so an entry used in this frame has age 1 below. A prepared copy last
  // used in frame 10 goes when the count reaches 41.
  ++frame_;
  for (auto it = prepared_.begin(); it != prepared_.end();) {
    if (frame_ - it->second.lastUsed > kKeepPreparedFrames) {
      SDL_DestroyTexture(it->second.texture);
      preparedPixels_ -= it->second.pixels;
      it = prepared_.erase(it);
    } else {
      ++it;
    }
  }
  DropUnused(texts_);
  DropUnused(outlines_);
  for (auto it = sprites_.begin(); it != sprites_.end();) {
    // Sprites are dropped by lifetime, not by use: a texture stays while anyone holds its sprite,
    // however long it goes undrawn.
    if (it->second.sprite.expired()) {
      Forget(it->second.texture);
      if (it->second.texture) SDL_DestroyTexture(it->second.texture);
      ++dropped_;
      it = sprites_.erase(it);
    } else {
      ++it;
    }
  }
}
