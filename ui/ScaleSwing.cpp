/*
 * Drives local z as a cosine wave of elapsed time: phase 0 gives 0, phase 0.5 gives 1.
 */
#include "ui/ScaleSwing.h"

#include <cmath>

#include "engine/scene/Object.h"
#include "engine/scene/TemplateFields.h"
#include "engine/scene/Time.h"

void ScaleSwing::Load(const TemplateFields& fields) {
  period = fields.Number("period", period);
  // The negated comparison also catches NaN.
  if (!(period > 0.0f)) period = 1.0f;
}

void ScaleSwing::Update() {
  phase = std::fmod(phase + Time::deltaTime() / period, 1.0f);
  constexpr float kTwoPi = 6.2831853f;
  object()->localScale.z = 0.5f - 0.5f * std::cos(kTwoPi * phase);
}
