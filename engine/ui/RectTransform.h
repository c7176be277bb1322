#pragma once
// The placement of a UI element inside its parent's rectangle. Anchors (0 ... 1 of the
// parent's rectangle) give a reference area; the element's size is that area plus
// sizeDelta, and its pivot sits at the anchor reference point plus the anchored position.
// The anchored position is the object's localPosition (x, y), so code that moves a UI
// object by its local position moves it relative to its anchors. The object's scale
// scales the element and its children; rotation is not applied to UI elements.
//
// Template fields: anchorMin, anchorMax, pivot ([x, y], default 0.5 each), size ([w, h],
// the sizeDelta).
#include "engine/scene/Component.h"
#include "engine/scene/Rect.h"
#include "engine/scene/Vector2.h"

class RectTransform : public Component {
 public:
  Vector2 anchorMin{0.5f, 0.5f};
  Vector2 anchorMax{0.5f, 0.5f};
  Vector2 pivot{0.5f, 0.5f};
  Vector2 sizeDelta{100.0f, 100.0f};

  void Load(const TemplateFields& fields) override;
  std::unique_ptr<Component> Clone() const override { return std::make_unique<RectTransform>(*this); }

  Vector2 anchoredPosition() const;
  void SetAnchoredPosition(Vector2 p);
  // The element's own size in its parent's units.
  Vector2 size() const;
  // Sets sizeDelta so that the size becomes w x h with the current anchors.
  void SetSize(Vector2 size);
  // The rectangle relative to the pivot, in the element's own units.
  Rect rect() const;
  // The rectangle in canvas units (origin at the screen centre, y up), scales applied.
  Rect CanvasRect() const;
  // The rectangle in screen pixels (origin lower left, y up).
  Rect ScreenRect() const;
  bool Contains(Vector2 screenPoint) const { return ScreenRect().Contains(screenPoint); }

  // The canvas-space frame of any object under a canvas: where its pivot lands, the
  // accumulated scale and its own rectangle relative to the pivot.
  struct Frame {
    Vector2 origin;
    Vector2 scale{1.0f, 1.0f};
    Rect local;
  };
  static Frame FrameOf(const Object* object);
};
