#pragma once
// A UI element that draws inside its RectTransform on a canvas (Text, Image). Drawn in tree
// order, so later siblings are drawn above earlier ones.
#include "engine/render/Color.h"
#include "engine/render/Drawable.h"

class Graphic : public Drawable {
 public:
  Color color = Color::white();

 protected:
  Graphic() = default;
  Graphic(const Graphic& other) : Drawable(other), color(other.color) {}
};
