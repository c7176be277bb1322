#pragma once
// Filled rectangles painted straight into a software target's pixels, for the two 32-bit
// formats with alpha (or nothing) in the top byte and red, green, blue below it: ARGB8888
// (the headless target) and RGB888 (most windows' surfaces). SDL fills with blending pixel by
// pixel and its plain fill uses uncached stores that small rectangles pay for; these are
// plain row loops the compiler turns into vector code (and SSE2 where the machine has it).
//
// A blended fill gives the pixels SDL gives when it copies an opaque surface of that colour
// with an alpha modulation of `a` (the way this renderer painted translucent rectangles
// before): every channel becomes d + floor((c - d) * a / 256), and the alpha byte 255.
#include <cstdint>

#include <SDL_rect.h>

struct SDL_Surface;

class PixelFill {
 public:
  // Whether `target` is one of the formats these loops paint.
  static bool Serves(const SDL_Surface* target);
  // `area` must lie inside the target (callers cut it to the screen first).
  static void Fill(SDL_Surface* target, const SDL_Rect& area, std::uint8_t r, std::uint8_t g, std::uint8_t b);
  static void Blend(SDL_Surface* target, const SDL_Rect& area, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                    std::uint8_t a);
  // One pixel of Blend, for tests and the rows' ends: `pixel` as stored, 0xAARRGGBB.
  static std::uint32_t BlendPixel(std::uint32_t pixel, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);
};
