#pragma once
// An orthographic camera looking at the world from its object's position: it shows
// orthographicSize world units above and below its centre and as many as the screen's
// aspect gives to the sides. The main camera is the first enabled one.
//
// Template fields: orthographicSize (default 5), background (colour).
#include "engine/render/Color.h"
#include "engine/scene/Component.h"
#include "engine/scene/Vector3.h"

class Camera : public Component {
 public:
  float orthographicSize = 5.0f;
  Color background = Color::black();

  static Camera* main();

  void Load(const TemplateFields& fields) override;
  std::unique_ptr<Component> Clone() const override { return std::make_unique<Camera>(*this); }
  // (0, 0) is the lower left of the view, (1, 1) the upper right; z is the distance in
  // front of the camera.
  Vector3 WorldToViewportPoint(Vector3 world) const;
  Vector3 ViewportToWorldPoint(Vector3 viewport) const;
  // Screen pixels per world unit for the current screen.
  float PixelsPerUnit() const;
};
