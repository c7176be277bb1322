// Filled rectangles written straight into a software target give the pixels SDL gives for
// the same picture painted through its own copies (the renderer's path where the target's
// pixels cannot be reached): the blend of one rectangle for every alpha and row length, and
// whole pictures whose rectangles overlap, blend over the background only, cover the clear
// or reach past the screen.
#include <cstdint>
#include <random>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/headless/HeadlessBackend.h"
#include "engine/render/DrawList.h"
#include "engine/render/FrameRenderer.h"
#include "engine/render/PixelFill.h"
#include "engine/render/RenderCache.h"

namespace {

std::uint32_t& At(SDL_Surface* s, int x, int y) {
  return reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(s->pixels) + y * s->pitch)[x];
}

TEST(PixelFillTest, BlendGivesSdlsPixelsForEveryAlphaAndRowLength) {
  std::mt19937 random(7);
  SDL_Surface* mine = SDL_CreateRGBSurfaceWithFormat(0, 13, 3, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Surface* sdls = SDL_CreateRGBSurfaceWithFormat(0, 13, 3, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Surface* tile = SDL_CreateRGBSurfaceWithFormat(0, 13, 3, 32, SDL_PIXELFORMAT_RGB888);
  ASSERT_TRUE(mine && sdls && tile);
  ASSERT_TRUE(PixelFill::Serves(mine));
  for (int a = 1; a < 255; ++a) {
    const std::uint8_t r = random() & 0xff, g = random() & 0xff, b = random() & 0xff;
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 13; ++x) At(mine, x, y) = At(sdls, x, y) = 0xff000000u | (random() & 0xffffffu);
    SDL_FillRect(tile, nullptr, SDL_MapRGB(tile->format, r, g, b));
    SDL_SetSurfaceBlendMode(tile, SDL_BLENDMODE_BLEND);
    SDL_SetSurfaceAlphaMod(tile, static_cast<Uint8>(a));
    // Rows of 13, 5 and 1 pixels: the four-pixel steps and the ends.
    const int width = a % 3 == 0 ? 13 : a % 3 == 1 ? 5 : 1;
    SDL_Rect area{0, 0, width, 3};
    SDL_BlitSurface(tile, &area, sdls, &area);
    PixelFill::Blend(mine, area, r, g, b, static_cast<std::uint8_t>(a));
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 13; ++x)
        ASSERT_EQ(At(mine, x, y), At(sdls, x, y)) << "alpha " << a << " at " << x << "," << y;
  }
  SDL_FreeSurface(mine);
  SDL_FreeSurface(sdls);
  SDL_FreeSurface(tile);
}

// Paints `list` through a headless backend (whose pixels FrameRenderer writes directly) and
// through a software renderer it was not told about (SDL's copies), and compares them.
void ExpectSamePixels(const DrawList& list) {
  HeadlessBackend direct(list.width, list.height);
  SDL_Surface* plainTarget = SDL_CreateRGBSurfaceWithFormat(0, list.width, list.height, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* plain = SDL_CreateSoftwareRenderer(plainTarget);
  ASSERT_TRUE(direct.Renderer() && plain);
  {
    RenderCache directCache(direct.Renderer()), plainCache(plain);
    FrameRenderer::Submit(direct.Renderer(), list, directCache);
    FrameRenderer::Submit(plain, list, plainCache);
    SDL_RenderFlush(direct.Renderer());
    SDL_RenderFlush(plain);
  }
  long differing = 0;
  for (int y = 0; y < list.height; ++y)
    for (int x = 0; x < list.width; ++x)
      if (At(direct.surface(), x, y) != At(plainTarget, x, y)) ++differing;
  EXPECT_EQ(differing, 0);
  SDL_DestroyRenderer(plain);
  SDL_FreeSurface(plainTarget);
}

Quad Rect(float x, float y, float w, float h, Rgba8 c) {
  Quad q;
  q.dest = {x, y, w, h};
  q.color = c;
  q.blend = c.a != 255;
  return q;
}

TEST(PixelFillTest, PicturesPaintedDirectlyMatchSdlsCopies) {
  struct Case {
    const char* what;
    std::vector<Quad> quads;
  };
  const std::vector<Case> cases = {
      {"translucent over the background only, and over another",
       {Rect(10, 10, 300, 200, {0, 0, 0, 102}), Rect(400, 50, 120, 90, {200, 30, 30, 255}),
        Rect(450, 100, 150, 150, {255, 255, 255, 64})}},
      {"a large opaque panel the clear leaves out, translucent across its edge",
       {Rect(100, 60, 700, 420, {45, 56, 80, 255}), Rect(50, 20, 200, 100, {10, 200, 90, 128}),
        Rect(300.6f, 200.4f, 33.7f, 17.2f, {1, 2, 3, 255})}},
      {"rectangles past the screen's edges, fractional and tiny",
       {Rect(-120, 400, 1100, 108, {107, 79, 58, 255}), Rect(930, -5, 60, 60, {0, 0, 0, 200}),
        Rect(5.5f, 5.5f, 0.4f, 0.4f, {9, 9, 9, 99}), Rect(-50, -50, 2000, 2000, {255, 0, 0, 1})}},
      {"a full-screen translucent backdrop over a panel, a panel above it",
       {Rect(0, 0, 960, 540, {20, 20, 20, 255}), Rect(30, 30, 200, 40, {255, 255, 255, 255}),
        Rect(0, 0, 960, 540, {0, 0, 0, 160}), Rect(200, 100, 560, 360, {48, 60, 84, 255}),
        Rect(250, 380, 180, 55, {40, 176, 96, 255})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DrawList list;
    list.width = 960;
    list.height = 540;
    list.background = {41, 58, 82, 255};
    for (const Quad& q : c.quads) list.Add(q);
    ExpectSamePixels(list);
  }
}

}  // namespace
