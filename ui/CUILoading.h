#pragma once
// The loading indicator: the image on the same object takes its opacity from the object's
// local scale z (clamped to 0 ... 1), once a frame, keeping its red, green and blue. An
// animation (ScaleSwing) drives that scale component.
#include "engine/scene/Component.h"

class Image;

class CUILoading : public Component {
 public:
  Image* image = nullptr;

  void Awake() override;
  void Update() override;
  std::unique_ptr<Component> Clone() const override { return std::make_unique<CUILoading>(); }
};
