/*
 * Multiplies an image's pixels by a tint and caches the result, so later requests for the same
 * pair share one sprite. A null sprite, one without a surface, or a white tint comes back
 * unchanged.
 */
#include "view/TintedSprites.h"

#include <map>
#include <tuple>

#include <SDL.h>

#include "engine/render/Sprite.h"

std::shared_ptr<Sprite> TintedSprites::Tinted(const std::shared_ptr<Sprite>& sprite, Color tint) {
  if (!sprite || !sprite->surface()) return sprite;
  const auto r = tint.R8(), g = tint.G8(), b = tint.B8();
  if (r == 255 && g == 255 && b == 255) return sprite;
  // Keyed by the image (kept alive by the cache's own entry) and the tint.
  static std::map<std::tuple<const Sprite*, int, int, int>, std::pair<std::shared_ptr<Sprite>, std::shared_ptr<Sprite>>>
      cache;
  // The tint is compared as 8-bit channels, so colours that round alike share a copy.
  auto key = std::make_tuple(sprite.get(), int{r}, int{g}, int{b});
  if (auto it = cache.find(key); it != cache.end()) return it->second.second;
  SDL_Surface* copy = SDL_ConvertSurfaceFormat(sprite->surface(), SDL_PIXELFORMAT_RGBA32, 0);
  // A failed conversion falls back to the untinted image and is not cached, so the next call tries
  // again.
  if (!copy) return sprite;
  SDL_LockSurface(copy);
  for (int y = 0; y < copy->h; ++y) {
    // Rows are stepped by pitch, which may exceed w * 4 because of padding.
    auto* row = static_cast<Uint8*>(copy->pixels) + y * copy->pitch;
    for (int x = 0; x < copy->w; ++x) {
      Uint8* p = row + x * 4;  // RGBA32: bytes r, g, b, a
      // A channel of 200 under a tint of 128 becomes 25600 / 255 = 100, rounded down; alpha is
      // left alone.
      p[0] = static_cast<Uint8>(p[0] * r / 255);
      p[1] = static_cast<Uint8>(p[1] * g / 255);
      p[2] = static_cast<Uint8>(p[2] * b / 255);
    }
  }
  SDL_UnlockSurface(copy);
  auto tinted = std::make_shared<Sprite>(copy, sprite->pixelsPerUnit());
  // Holding the source sprite keeps its address from being reused by another image, which would
  // then match this key.
  cache.emplace(key, std::make_pair(sprite, tinted));
  return tinted;
}
