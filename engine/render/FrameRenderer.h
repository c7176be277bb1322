#pragma once
// The drawing code shared by every backend: clears to the main camera's background, draws
// the world (sprites and world text, by sorting order, through the main camera), then the
// canvases above it, each in tree order.
struct SDL_Renderer;
class RenderCache;

class FrameRenderer {
 public:
  static void Draw(SDL_Renderer* renderer, RenderCache& cache, int width, int height);
};
