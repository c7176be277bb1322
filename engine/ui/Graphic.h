#pragma once
// A UI element that draws inside its RectTransform on a canvas (Text, Image). Drawn in tree
// order, so later siblings are drawn above earlier ones.
#include "engine/render/Color.h"
#include "engine/scene/Component.h"

struct DrawContext;

class Graphic : public Component {
 public:
  Color color = Color::white();

  virtual void DrawUI(const DrawContext& ctx) = 0;
};
