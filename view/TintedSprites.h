#pragma once
// Copies of sprite images with their colours multiplied by a tint, made once per image and
// tint and kept for the process. A player's figure frames are drawn in light grey and shown
// in the slot's colour: tinting the pixels once lets the renderer copy them as they are,
// where tinting at every draw would take the software renderer's slow, per-pixel path.
#include <memory>

#include "engine/render/Color.h"

class Sprite;

class TintedSprites {
 public:
  // The tinted copy (the image itself for white); null for null.
  static std::shared_ptr<Sprite> Tinted(const std::shared_ptr<Sprite>& sprite, Color tint);
};
