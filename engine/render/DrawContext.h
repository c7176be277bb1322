#pragma once
// What a drawing component needs while the frame is drawn: the renderer, the textures made
// for it, the screen size, and the world-to-screen mapping of the main camera.
#include "engine/scene/Rect.h"
#include "engine/scene/Vector2.h"

struct SDL_Renderer;
class RenderCache;

struct DrawContext {
  SDL_Renderer* renderer = nullptr;
  RenderCache* cache = nullptr;
  int screenWidth = 0;
  int screenHeight = 0;
  // World to screen pixels (origin lower left, y up): screen = (world - cameraPos) * ppu + centre.
  Vector2 cameraPosition;
  float pixelsPerWorldUnit = 1.0f;

  Vector2 WorldToScreen(Vector2 world) const {
    return {(world.x - cameraPosition.x) * pixelsPerWorldUnit + screenWidth * 0.5f,
            (world.y - cameraPosition.y) * pixelsPerWorldUnit + screenHeight * 0.5f};
  }
};
