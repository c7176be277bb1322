/*
 * Fills and blends solid rectangles directly in a surface's 32-bit pixels. Serves decides whether
 * a surface qualifies; Fill and Blend then trust both the surface and the area, without checking
 * bounds. They step through rows with Row, several pixels at a time under SSE2 and singly at the
 * row's end. Blend's vector lanes and BlendPixel must agree bit for bit, or the last columns would
 * differ in shade.
 */
#include "engine/render/PixelFill.h"

#include <algorithm>

#include <SDL.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
std::uint32_t* Row(SDL_Surface* s, int y) {
  // Pitch counts bytes and may exceed the row's pixels, so the offset is added before the cast.
  return reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(s->pixels) + static_cast<long>(y) * s->pitch);
}
}  // namespace

bool PixelFill::Serves(const SDL_Surface* target) {
  if (!target || !target->pixels || !target->format) return false;
  const Uint32 f = target->format->format;
  // Surfaces that need locking are refused because nothing here locks them.
  return (f == SDL_PIXELFORMAT_ARGB8888 || f == SDL_PIXELFORMAT_RGB888) && target->pitch % 4 == 0 &&
         !SDL_MUSTLOCK(target);
}

void PixelFill::Fill(SDL_Surface* target, const SDL_Rect& area, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  const std::uint32_t pixel =
      0xff000000u | static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(g) << 8 | b;
#if defined(__SSE2__)
  // g++ -O2 leaves std::fill_n of 32-bit values one store at a time.
  const __m128i four = _mm_set1_epi32(static_cast<int>(pixel));
#endif
  for (int y = area.y; y < area.y + area.h; ++y) {
    std::uint32_t* p = Row(target, y) + area.x;
    int x = 0;
#if defined(__SSE2__)
    // Stores are unaligned since area.x may be anywhere; a width of 21 leaves five pixels to
    // fill_n.
    for (; x + 8 <= area.w; x += 8) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + x), four);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + x + 4), four);
    }
#endif
    std::fill_n(p + x, area.w - x, pixel);
  }
}

std::uint32_t PixelFill::BlendPixel(std::uint32_t d, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  // c * a + d * (256 - a) is at most 255 * 256 per channel, so red and blue share one word
  // without carrying into each other.
  const std::uint32_t ia = 256u - a;
  const std::uint32_t rb = (static_cast<std::uint32_t>(r) * a) << 16 | static_cast<std::uint32_t>(b) * a;
  const std::uint32_t gg = static_cast<std::uint32_t>(g) * a;
  const std::uint32_t outRb = (((d & 0xff00ffu) * ia + rb) >> 8) & 0xff00ffu;
  // Green's product already lies in bits 8 to 15, its place in the pixel, so it is masked, not
  // shifted. With d 100, c 200 and a 128, a channel becomes 38400 >> 8 = 150.
  const std::uint32_t outG = (((d >> 8) & 0xffu) * ia + gg) & 0xff00u;
  return 0xff000000u | outRb | outG;
}

void PixelFill::Blend(SDL_Surface* target, const SDL_Rect& area, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                      std::uint8_t a) {
  // At 255 the formula still keeps 1/256 of the old pixel: white over black would give 254.
  if (a == 255) {
    Fill(target, area, r, g, b);
    return;
  }
#if defined(__SSE2__)
  // Four pixels at a time as sixteen-bit lanes: (d * (256 - a) + c * a) >> 8; the alpha lane
  // multiplies by 0 and adds 255 << 8.
  const short ia = static_cast<short>(256 - a);
  const __m128i mul = _mm_setr_epi16(ia, ia, ia, 0, ia, ia, ia, 0);
  // Products above 32767 turn negative as shorts but keep their bits, and the logical shift below
  // reads them as unsigned.
  const __m128i add = _mm_setr_epi16(static_cast<short>(b * a), static_cast<short>(g * a), static_cast<short>(r * a),
                                     static_cast<short>(0xff00), static_cast<short>(b * a), static_cast<short>(g * a),
                                     static_cast<short>(r * a), static_cast<short>(0xff00));
  const __m128i zero = _mm_setzero_si128();
#endif
  for (int y = area.y; y < area.y + area.h; ++y) {
    std::uint32_t* p = Row(target, y) + area.x;
    int x = 0;
#if defined(__SSE2__)
    for (; x + 4 <= area.w; x += 4) {
      __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x));
      __m128i lo = _mm_unpacklo_epi8(d, zero);
      __m128i hi = _mm_unpackhi_epi8(d, zero);
      lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(lo, mul), add), 8);
      hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(hi, mul), add), 8);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + x), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; x < area.w; ++x) p[x] = BlendPixel(p[x], r, g, b, a);
  }
}
