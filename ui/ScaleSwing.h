#pragma once
// A presentation animation: swings the object's local scale z smoothly from 0 to 1 and back
// once per period (a second by default). The z scale changes nothing on screen by itself;
// CUILoading turns it into the image's opacity.
//
// Template fields: period (seconds).
#include "engine/scene/Component.h"

class ScaleSwing : public Component {
 public:
  float period = 1.0f;

  void Load(const TemplateFields& fields) override;
  void Update() override;
  std::unique_ptr<Component> Clone() const override { return std::make_unique<ScaleSwing>(*this); }

 private:
  float phase = 0.0f;  // 0 ... 1 of the period
};
