/*
 * Maps points between the world and a camera's 0 to 1 viewport. Load supplies the vertical size,
 * and the width follows the screen's aspect at each call, so a resize needs no update here.
 */
#include "engine/render/Camera.h"

#include "engine/scene/Engine.h"
#include "engine/scene/FrameLoop.h"
#include "engine/scene/TemplateFields.h"

Camera* Camera::main() {
  Engine* engine = Engine::Current();
  if (!engine) return nullptr;
  for (Component* c : engine->components())
    if (auto* cam = dynamic_cast<Camera*>(c); cam && cam->isActiveAndEnabled()) return cam;
  return nullptr;
}

void Camera::Load(const TemplateFields& f) {
  orthographicSize = f.Number("orthographicSize", orthographicSize);
  background = f.ColorValue("background", background);
}

namespace {
float Aspect() {
  float h = static_cast<float>(FrameLoop::ScreenHeight());
  return h > 0 ? static_cast<float>(FrameLoop::ScreenWidth()) / h : 1.0f;
}
}  // namespace

// At orthographicSize 5 and aspect 2, halfW is 10, so a point 5 units right of the camera gets x =
// 5 / 20 + 0.5 = 0.75.
Vector3 Camera::WorldToViewportPoint(Vector3 world) const {
  Vector3 c = object()->position();
  float halfH = orthographicSize;
  float halfW = orthographicSize * Aspect();
  return {(world.x - c.x) / (2 * halfW) + 0.5f, (world.y - c.y) / (2 * halfH) + 0.5f, world.z - c.z};
}

Vector3 Camera::ViewportToWorldPoint(Vector3 v) const {
  Vector3 c = object()->position();
  float halfH = orthographicSize;
  float halfW = orthographicSize * Aspect();
  return {c.x + (v.x - 0.5f) * 2 * halfW, c.y + (v.y - 0.5f) * 2 * halfH, c.z + v.z};
}

float Camera::PixelsPerUnit() const {
  return orthographicSize > 0 ? FrameLoop::ScreenHeight() / (2 * orthographicSize) : 1.0f;
}
