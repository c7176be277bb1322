#pragma once
// The drawing code shared by every backend, in two halves:
//   Build   writes the frame's picture into a DrawList: the main camera's background, the
//           world's quads (every Drawable outside a canvas, by sorting order, equal orders in
//           tree order, through the main camera; none without a camera), then the canvases'
//           quads above them in tree order (kept roots last). No walk of the tree and no cast
//           per frame: drawables register themselves, and their tree order is worked out
//           again only when the tree's shape or the registry changed.
//   Submit  paints a DrawList: it culls quads that miss the screen, skips the clear and
//           whatever lies beneath an opaque quad that covers the whole screen, and submits
//           runs of quads that share a texture and a blend mode as one SDL_RenderGeometry
//           call (turned or mirrored quads one by one; in the software renderer, which
//           rasterises textured triangles pixel by pixel, every textured quad is one copy
//           and only filled rectangles are batched). In the software renderer a large
//           blended rectangle is painted as copies of a solid tile, which SDL blends many
//           times faster than it fills with blending, and a textured quad as an unscaled,
//           untinted copy of its texture prepared at its size and tint (RenderCache::Prepared).
//           Where the software renderer's pixels can be reached (SetSoftwareTarget, or a
//           software window's surface) the clear and filled rectangles are written into them
//           directly (PixelFill), the same pixels as the tile copies, several times faster:
//           the clear leaves out large opaque rectangles, and a translucent rectangle over
//           nothing but the background is painted as the colour it gives there.
struct SDL_Renderer;
struct SDL_Surface;
class DrawList;
class RenderCache;

class FrameRenderer {
 public:
  static void Build(DrawList& list, RenderCache& cache, int width, int height);
  static void Submit(SDL_Renderer* renderer, const DrawList& list, RenderCache& cache);
  // Build and Submit in one (tests and tools that draw one picture).
  static void Draw(SDL_Renderer* renderer, RenderCache& cache, int width, int height);
  // Names the surface a software renderer made with SDL_CreateSoftwareRenderer paints into
  // (null: forget it, before the renderer is destroyed).
  static void SetSoftwareTarget(SDL_Renderer* renderer, SDL_Surface* surface);
  // Forgets the cached tree order (a new engine).
  static void Reset();
};
