#pragma once
// Draws a sprite in the world at its object's position, sized in world units by the
// sprite's pixels per unit and the object's scale, rotated with the object, tinted by
// colour (alpha included). All world drawing (sprites and world text) is one list sorted by
// sortingOrder, higher on top; equal orders keep tree order.
//
// Template fields: sprite (asset path, or "builtin/square"), pixelsPerUnit (default 100),
// flipX, color, sortingOrder.
#include <memory>

#include "engine/render/Color.h"
#include "engine/render/Drawable.h"

class Sprite;

class SpriteRenderer : public Drawable {
 public:
  std::shared_ptr<Sprite> sprite;
  bool flipX = false;
  Color color = Color::white();
  int sortingOrder = 0;

  void Load(const TemplateFields& fields) override;
  std::unique_ptr<Component> Clone() const override { return std::make_unique<SpriteRenderer>(*this); }
  void Emit(DrawList& list, const DrawContext& ctx) override;
};
