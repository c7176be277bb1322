/*
 * Works out where a UI element lies: FrameOf climbs to the canvas, then comes back down applying
 * each level's anchors, position and scale. CanvasRect and ScreenRect turn the resulting frame
 * into rectangles, while size and SetSize need only the parent's own rectangle. Nothing is cached,
 * so results follow any change in an ancestor, at the cost of a walk per call.
 */
#include "engine/ui/RectTransform.h"

#include <utility>

#include "engine/scene/TemplateFields.h"
#include "engine/ui/Canvas.h"

void RectTransform::Load(const TemplateFields& f) {
  anchorMin = f.Vec2("anchorMin", anchorMin);
  anchorMax = f.Vec2("anchorMax", anchorMax);
  pivot = f.Vec2("pivot", pivot);
  sizeDelta = f.Vec2("size", sizeDelta);
}

Vector2 RectTransform::anchoredPosition() const { return object()->localPosition.xy(); }

void RectTransform::SetAnchoredPosition(Vector2 p) {
  object()->localPosition.x = p.x;
  object()->localPosition.y = p.y;
}

namespace {
Rect ParentLocal(const Object* object) {
  const Object* parent = object->parent();
  if (!parent) return Canvas::CanvasRect();
  return RectTransform::FrameOf(parent).local;
}
}  // namespace

Vector2 RectTransform::size() const {
  if (object()->GetComponent<Canvas>()) {  // a canvas is the screen, whatever it says
    Rect c = Canvas::CanvasRect();
    return {c.width, c.height};
  }
  Rect p = ParentLocal(object());
  // With a parent 400 wide, anchors at 0.25 and 0.75 and a sizeDelta of 20, the width is 200 + 20
  // = 220. SetSize solves the same sum for sizeDelta.
  return {(anchorMax.x - anchorMin.x) * p.width + sizeDelta.x, (anchorMax.y - anchorMin.y) * p.height + sizeDelta.y};
}

void RectTransform::SetSize(Vector2 s) {
  Rect p = ParentLocal(object());
  sizeDelta = {s.x - (anchorMax.x - anchorMin.x) * p.width, s.y - (anchorMax.y - anchorMin.y) * p.height};
}

Rect RectTransform::rect() const {
  Vector2 s = size();
  return {-pivot.x * s.x, -pivot.y * s.y, s.x, s.y};
}

RectTransform::Frame RectTransform::FrameOf(const Object* object) {
  Frame f;
  const Object* parent = object->parent();
  if (!parent || object->GetComponent<Canvas>()) {
    // A canvas (or a stray root) covers the screen, whatever its transform says.
    f.local = Canvas::CanvasRect();
    return f;
  }
  Frame pf = FrameOf(parent);
  Vector2 pivotPos = object->localPosition.xy();
  if (const auto* rt = object->GetComponent<RectTransform>()) {
    Rect p = pf.local;
    // The anchor points are relative to the parent's pivot. For a parent 400 wide with a central
    // pivot, p.x is -200, so anchors 0.25 and 0.75 land at -100 and 100, and a central pivot here
    // refers to 0.
    Vector2 refMin{p.x + rt->anchorMin.x * p.width, p.y + rt->anchorMin.y * p.height};
    Vector2 refMax{p.x + rt->anchorMax.x * p.width, p.y + rt->anchorMax.y * p.height};
    Vector2 s{refMax.x - refMin.x + rt->sizeDelta.x, refMax.y - refMin.y + rt->sizeDelta.y};
    Vector2 ref{refMin.x + (refMax.x - refMin.x) * rt->pivot.x, refMin.y + (refMax.y - refMin.y) * rt->pivot.y};
    pivotPos = ref + pivotPos;
    f.local = {-rt->pivot.x * s.x, -rt->pivot.y * s.y, s.x, s.y};
  }
  // The offset is scaled by the parent's scale only; the object's own scale applies to its
  // rectangle and its children.
  f.origin = {pf.origin.x + pf.scale.x * pivotPos.x, pf.origin.y + pf.scale.y * pivotPos.y};
  f.scale = {pf.scale.x * object->localScale.x, pf.scale.y * object->localScale.y};
  return f;
}

Rect RectTransform::CanvasRect() const {
  Frame f = FrameOf(object());
  float x0 = f.origin.x + f.scale.x * f.local.x;
  float x1 = f.origin.x + f.scale.x * f.local.xMax();
  float y0 = f.origin.y + f.scale.y * f.local.y;
  float y1 = f.origin.y + f.scale.y * f.local.yMax();
  // A negative scale mirrors the edges; swapping them keeps width and height from going negative.
  if (x1 < x0) std::swap(x0, x1);
  if (y1 < y0) std::swap(y0, y1);
  return {x0, y0, x1 - x0, y1 - y0};
}

Rect RectTransform::ScreenRect() const {
  Rect c = CanvasRect();
  Vector2 lo = Canvas::CanvasToScreen({c.x, c.y});
  Vector2 hi = Canvas::CanvasToScreen({c.xMax(), c.yMax()});
  return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}
