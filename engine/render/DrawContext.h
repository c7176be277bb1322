#pragma once
// What a drawing component needs while it writes its quads: the textures made for the
// renderer, the screen size, whether it is below a canvas, and the world-to-screen mapping of
// the main camera.
#include <SDL_rect.h>

#include "engine/scene/Rect.h"
#include "engine/scene/Vector2.h"

class RenderCache;

struct DrawContext {
  RenderCache* cache = nullptr;
  int screenWidth = 0;
  int screenHeight = 0;
  bool onCanvas = false;
  // World to screen pixels (origin lower left, y up): screen = (world - cameraPos) * ppu + centre.
  Vector2 cameraPosition;
  float pixelsPerWorldUnit = 1.0f;

  // Screen pixels (origin lower left, y up) to a quad's rectangle (origin top left, y down).
  SDL_FRect ToDest(float x, float yTop, float w, float h) const { return {x, screenHeight - yTop, w, h}; }

  Vector2 WorldToScreen(Vector2 world) const {
    return {(world.x - cameraPosition.x) * pixelsPerWorldUnit + screenWidth * 0.5f,
            (world.y - cameraPosition.y) * pixelsPerWorldUnit + screenHeight * 0.5f};
  }
};
