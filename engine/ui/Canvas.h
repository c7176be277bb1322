#pragma once
// The root of a screen-space UI tree. Its reference size is 1920 x 1080 canvas units, scaled
// uniformly to fit the screen (the shorter side decides; the other gets more units). Canvas
// units have their origin at the screen's centre, y up. Canvases draw above the world, in
// the order of their roots (kept roots last, so above the scene's).
#include "engine/scene/Component.h"
#include "engine/scene/Rect.h"
#include "engine/scene/Vector2.h"

class Canvas : public Component {
 public:
  static constexpr float kReferenceWidth = 1920.0f;
  static constexpr float kReferenceHeight = 1080.0f;

  // Screen pixels per canvas unit for the current screen.
  static float ScaleFactor();
  // The canvas in canvas units: centred on the origin.
  static Rect CanvasRect();
  static Vector2 CanvasToScreen(Vector2 canvasPoint);
  static Vector2 ScreenToCanvas(Vector2 screenPoint);

  // The first active canvas, for code that needs "the" UI root.
  static Canvas* Main();

  std::unique_ptr<Component> Clone() const override { return std::make_unique<Canvas>(*this); }
};
