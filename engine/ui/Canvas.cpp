/*
 * Maps between screen pixels and canvas units using one uniform scale and the centred rectangle
 * derived from it. Everything is recomputed from the current screen size on each call, so a
 * resized window needs no notification.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>

#include "engine/scene/Engine.h"
#include "engine/scene/FrameLoop.h"

float Canvas::ScaleFactor() {
  float sw = static_cast<float>(FrameLoop::ScreenWidth());
  float sh = static_cast<float>(FrameLoop::ScreenHeight());
  // The smaller ratio wins: a 1600 x 720 screen gives min(0.83, 0.67) = 0.67, so the canvas is
  // 2400 x 1080 units.
  float s = std::min(sw / kReferenceWidth, sh / kReferenceHeight);
  // A screen without area yields 1, which keeps the divisions by the scale defined.
  return s > 0.0f ? s : 1.0f;
}

Rect Canvas::CanvasRect() {
  float s = ScaleFactor();
  float w = static_cast<float>(FrameLoop::ScreenWidth()) / s;
  float h = static_cast<float>(FrameLoop::ScreenHeight()) / s;
  return {-w * 0.5f, -h * 0.5f, w, h};
}

Vector2 Canvas::CanvasToScreen(Vector2 p) {
  Rect c = CanvasRect();
  float s = ScaleFactor();
  return {(p.x - c.x) * s, (p.y - c.y) * s};
}

Vector2 Canvas::ScreenToCanvas(Vector2 p) {
  Rect c = CanvasRect();
  float s = ScaleFactor();
  return {p.x / s + c.x, p.y / s + c.y};
}

Canvas* Canvas::Main() {
  Engine* engine = Engine::Current();
  if (!engine) return nullptr;
  for (Object* root : engine->RootsInDrawOrder())
    if (Canvas* c = root->GetComponentInChildren<Canvas>()) return c;
  return nullptr;
}
