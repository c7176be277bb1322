#pragma once
// Draws a box as one coloured rectangle of the box's size. The rectangle is the sprite
// renderer of the child "colorObj": a square one hundredth of a unit wide at scale 1, so a
// local scale of 100 makes it one unit wide. Set up once: box sizes and colours never change.
//
// Template fields: color, width, height.
#include "engine/render/Color.h"
#include "engine/scene/Component.h"

class SpriteRenderer;

class Tile : public Component {
 public:
  Color color = Color::white();
  float width = 1.0f;
  float height = 1.0f;
  SpriteRenderer* render = nullptr;
  bool isRendered = false;

  void Load(const TemplateFields& fields) override;
  void Start() override { FindRender(); }
  // Only the first call does anything.
  void Set(Color color, float width, float height, int depth);

 private:
  void FindRender();
};
