#include "match/CameraUpt.h"

#include <algorithm>

#include "engine/render/Camera.h"
#include "engine/scene/Object.h"
#include "engine/ui/Canvas.h"
#include "match/TouchPadView.h"

float CameraUpt::Clamp(float v, float lo, float hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

float CameraUpt::SizeFor(float base, float aspect) {
  if (!(aspect > 0.0f)) return base;
  return std::max(base, kMinWorldWidth * 0.5f / aspect);
}

void CameraUpt::Start() {
  mTrans = object();
  camera = object()->GetComponent<Camera>();
  if (camera) baseSize = camera->orthographicSize;
}

void CameraUpt::LateUpdate() {
  Object* t = target.get();
  if (!t || !mTrans) return;
  Rect canvas = Canvas::CanvasRect();
  float aspect = canvas.height > 0.0f ? canvas.width / canvas.height : kDesignAspect;
  float size = camera ? SizeFor(baseSize, aspect) : 0.0f;
  if (camera) camera->orthographicSize = size;
  // Half the width the limits were drawn for, less the half width in view now.
  float lost = camera ? std::max(0.0f, baseSize * kDesignAspect - size * aspect) : 0.0f;
  // The pad covers the screen's bottom: aim lower by half its height, in world units.
  float padShift = 0.0f;
  if (camera && canvas.height > 0.0f) padShift = TouchPadView::CoveredHeight() * 0.5f / canvas.height * 2.0f * size;
  Vector3 p = t->position() + offset;
  p.y -= padShift;
  mTrans->SetPosition({Clamp(p.x, left - lost, right + lost), Clamp(p.y, bottom - padShift, top), p.z});
}
