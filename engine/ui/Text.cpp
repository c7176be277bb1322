/*
 * Draws a string as one textured quad, either inside its RectTransform on a canvas or at the
 * object's position in the world. Both paths work out a font size in pixels, get the texture for
 * it from the RenderCache and leave the alignment to Add. Empty text, zero alpha or a size that
 * rounds to no pixels draws nothing.
 */
#include "engine/ui/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <SDL.h>

#include "engine/render/DrawContext.h"
#include "engine/render/DrawList.h"
#include "engine/render/FontLibrary.h"
#include "engine/render/RenderCache.h"
#include "engine/scene/TemplateFields.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

void Text::Load(const TemplateFields& f) {
  text = f.Text("text", text);
  font = f.Text("font", font);
  fontSize = f.Int("fontSize", fontSize);
  color = f.ColorValue("color", color);
  // The names run row by row, and their order must match TextAnchor, because Column and Row split
  // the value by three.
  alignment = static_cast<TextAnchor>(f.Enum("alignment",
                                             {"UpperLeft", "UpperCenter", "UpperRight", "MiddleLeft", "MiddleCenter",
                                              "MiddleRight", "LowerLeft", "LowerCenter", "LowerRight"},
                                             static_cast<int>(alignment)));
  wrap = f.Bool("wrap", wrap);
  sortingOrder = f.Int("sortingOrder", sortingOrder);
  outline = f.Int("outline", outline);
  outlineColor = f.ColorValue("outlineColor", outlineColor);
}

// Measured at the plain fontSize: neither wrapping nor any canvas or object scale is taken into
// account.
float Text::preferredWidth() const { return FontLibrary::Measure(text, font, fontSize).x; }
float Text::preferredHeight() const { return FontLibrary::Measure(text, font, fontSize).y; }

bool Text::isWorldText() const { return object()->GetComponentInParent<Canvas>() == nullptr; }

namespace {
// Value 5, MiddleRight in Load's list, gives column 2 and row 1.
int Column(TextAnchor a) { return static_cast<int>(a) % 3; }
int Row(TextAnchor a) { return static_cast<int>(a) / 3; }

void Add(DrawList& list, const DrawContext& ctx, const RenderCache::TextTexture& t, Rect box, TextAnchor a, Color color,
         int order) {
  // box is in screen pixels, y up; SDL wants y down.
  float x = box.x;
  if (Column(a) == 1) x = box.x + (box.width - t.width) * 0.5f;
  if (Column(a) == 2) x = box.xMax() - t.width;
  float yTop = box.yMax();
  // yTop is the text's upper edge. In a box from 100 to 160, text 20 high gets 100 + (60 + 20) / 2
  // = 140 and so fills 120 to 140.
  if (Row(a) == 1) yTop = box.y + (box.height + t.height) * 0.5f;
  if (Row(a) == 2) yTop = box.y + t.height;
  Quad q;
  q.texture = t.texture;
  // Rounded to whole pixels, so the texture is not resampled between them and blurred.
  q.dest = {std::round(x), std::round(ctx.screenHeight - yTop), static_cast<float>(t.width),
            static_cast<float>(t.height)};
  q.color = {color.R8(), color.G8(), color.B8(), color.A8()};
  q.order = order;
  list.Add(q);
}
}  // namespace

void Text::Emit(DrawList& list, const DrawContext& ctx) {
  if (ctx.onCanvas) EmitOnCanvas(list, ctx);
  else EmitInWorld(list, ctx);
}

void Text::EmitOnCanvas(DrawList& list, const DrawContext& ctx) {
  if (text.empty() || fontSize <= 0 || color.a <= 0.0f) return;
  auto* rt = object()->GetComponent<RectTransform>();
  RectTransform::Frame frame = RectTransform::FrameOf(object());
  // The text is rendered at its final pixel size instead of being stretched. On a 1280 x 720
  // screen the canvas scale is 2/3, so a fontSize of 40 gives 27 pixels. The absolute value keeps
  // a mirrored element's size positive.
  float scale = Canvas::ScaleFactor() * std::abs(frame.scale.y);
  int pixelSize = static_cast<int>(std::lround(fontSize * scale));
  if (pixelSize <= 0) return;
  // Without a RectTransform the box is a point, and the alignment decides which way the text
  // extends: UpperLeft puts it to the right and below.
  Rect box = rt ? rt->ScreenRect()
                : Rect{Canvas::CanvasToScreen(frame.origin).x, Canvas::CanvasToScreen(frame.origin).y, 0, 0};
  int wrapWidth = wrap && box.width >= 1.0f ? static_cast<int>(box.width) : 0;
  auto t = ctx.cache->Text(text, font, pixelSize, wrapWidth, Column(alignment));
  if (!t.texture) return;
  if (outline > 0 && outlineColor.a > 0.0f) {
    // Text and rim in one texture, larger by the outline on every side: placed where the
    // text goes, grown by as much.
    const std::uint32_t rgba = (std::uint32_t{outlineColor.R8()} << 24) | (std::uint32_t{outlineColor.G8()} << 16) |
                               (std::uint32_t{outlineColor.B8()} << 8) | outlineColor.A8();
    auto rimmed = ctx.cache->OutlineText(text, font, pixelSize, wrapWidth, Column(alignment), outline, rgba);
    if (rimmed.texture) {
      const float d = static_cast<float>(outline);
      // Growing the box by the rim keeps the letters in place for every alignment: with a left
      // edge at 100 and an outline of 2, the texture starts at 98 and the letters at 100. If no
      // rimmed texture came back, the plain text is drawn below.
      Add(list, ctx, rimmed, Rect{box.x - d, box.y - d, box.width + 2 * d, box.height + 2 * d}, alignment, color, 0);
      return;
    }
  }
  Add(list, ctx, t, box, alignment, color, 0);
}

void Text::EmitInWorld(DrawList& list, const DrawContext& ctx) {
  if (text.empty() || fontSize <= 0 || color.a <= 0.0f) return;
  // One unit of fontSize is 0.01 world units: size 50 at scale 1 is 0.5 units high, or 50 pixels
  // at 100 pixels per unit.
  float worldSize = fontSize * 0.01f * std::abs(object()->lossyScale().y);
  int pixelSize = static_cast<int>(std::lround(worldSize * ctx.pixelsPerWorldUnit));
  if (pixelSize <= 0) return;
  Vector2 at = ctx.WorldToScreen(object()->position().xy());
  auto t = ctx.cache->Text(text, font, pixelSize, 0, Column(alignment));
  if (!t.texture) return;
  // The box is a point here too, so the text is aligned around the object's position. Only world
  // text passes its sortingOrder on; canvas text passes 0.
  Add(list, ctx, t, Rect{at.x, at.y, 0, 0}, alignment, color, sortingOrder);
}
