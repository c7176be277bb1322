/*
 * Mirrors the figure's frame, flip and visibility onto the outline.
 */
#include "view/FigureOutline.h"

#include "engine/render/SpriteRenderer.h"
#include "engine/scene/Object.h"

void FigureOutline::LateUpdate() {
  auto* ring = object()->GetComponent<SpriteRenderer>();
  SpriteRenderer* f = figure.get();
  if (!ring || !f) return;
  auto plain = plainFrames.find(f->sprite.get());
  // A frame with no recorded original is shown as the figure has it.
  ring->sprite = plain != plainFrames.end() ? plain->second : f->sprite;
  ring->flipX = f->flipX;
  ring->color.a = f->object()->activeInHierarchy() ? 1.0f : 0.0f;
}
