/*
 * Applies a box's colour, size and depth to the child square's renderer, once.
 */
#include "view/Tile.h"

#include "engine/render/SpriteRenderer.h"
#include "engine/scene/Object.h"
#include "engine/scene/TemplateFields.h"

void Tile::Load(const TemplateFields& f) {
  color = f.ColorValue("color", color);
  width = f.Number("width", width);
  height = f.Number("height", height);
}

void Tile::FindRender() {
  // Start and Set both come here, so whichever runs first does the lookup.
  if (render || !object()) return;
  if (Object* colorObj = object()->Find("colorObj")) render = colorObj->GetComponent<SpriteRenderer>();
}

void Tile::Set(Color color_, float width_, float height_, int depth) {
  if (isRendered) return;
  isRendered = true;
  FindRender();
  color = color_;
  width = width_;
  height = height_;
  if (!render) return;  // a template without its square draws nothing, and says so once at load
  render->sortingOrder = depth;
  render->color = color;
  // A box 2 by 0.5 units gets a scale of 200 by 50.
  render->object()->localScale = {width * 100.0f, height * 100.0f, 1.0f};
}
