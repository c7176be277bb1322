#pragma once
// A text label. Under a canvas it draws inside its RectTransform (font size in canvas
// units); elsewhere it is text in the world, drawn with the world's sprites by sorting
// order, centred on its object as the alignment says (font size in hundredths of a world
// unit, scaled by the object). Latin and CJK text both draw: a text with characters the
// Latin font lacks is drawn with the CJK font.
//
// Template fields: text, font (a family name, empty for the default), fontSize, color,
// alignment (a TextAnchor member name), wrap, sortingOrder, outline (pixels of a dark rim
// drawn around the glyphs, 0 for none), outlineColor.
#include <string>

#include "engine/scene/Vector2.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/TextAnchor.h"

class Text : public Graphic {
 public:
  std::string text;
  std::string font;
  int fontSize = 14;
  TextAnchor alignment = TextAnchor::UpperLeft;
  bool wrap = true;      // wrap at the rectangle's width (canvas text only)
  int sortingOrder = 0;  // world text only
  // A rim around the glyphs, so that the text reads over any background: the same glyphs
  // this many screen pixels off in eight directions, under the text (canvas text only; the
  // rim's colour is multiplied by the text's, so a black rim stays black).
  int outline = 0;
  Color outlineColor{0.0f, 0.0f, 0.0f, 1.0f};

  Text() { color = Color::black(); }

  void Load(const TemplateFields& fields) override;
  std::unique_ptr<Component> Clone() const override { return std::make_unique<Text>(*this); }

  // Width and height of the text on one line per line break, in canvas units (world
  // text: hundredths of a world unit), without wrapping.
  float preferredWidth() const;
  float preferredHeight() const;

  void Emit(DrawList& list, const DrawContext& ctx) override;
  bool isWorldText() const;

 private:
  void EmitOnCanvas(DrawList& list, const DrawContext& ctx);
  void EmitInWorld(DrawList& list, const DrawContext& ctx);
};
