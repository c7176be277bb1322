#include "match/CameraUpt.h"

#include "engine/scene/Object.h"

float CameraUpt::Clamp(float v, float lo, float hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

void CameraUpt::LateUpdate() {
  Object* t = target.get();
  if (!t || !mTrans) return;
  Vector3 p = t->position() + offset;
  mTrans->SetPosition({Clamp(p.x, left, right), Clamp(p.y, bottom, top), p.z});
}
