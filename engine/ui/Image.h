#pragma once
// A UI rectangle in a colour, with a sprite stretched over it when one is set. A plain
// image lets touches through; one marked blocksTouches (a dialog's backdrop, the waiting
// view) takes them, so nothing beneath it is pressed.
//
// Template fields: color, sprite (asset path), blocksTouches.
#include <memory>

#include "engine/ui/Graphic.h"

class Sprite;

class Image : public Graphic {
 public:
  std::shared_ptr<Sprite> sprite;
  bool blocksTouches = false;

  void Load(const TemplateFields& fields) override;
  std::unique_ptr<Component> Clone() const override { return std::make_unique<Image>(*this); }
  bool TakesTouches() const override { return blocksTouches; }
  void Emit(DrawList& list, const DrawContext& ctx) override;
};
