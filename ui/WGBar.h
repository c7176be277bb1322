#pragma once
// A bar widget: a fill over a background whose width follows a value of 0 ... 1, at once
// or gliding towards it by 5 % of the distance a frame (at least one unit, so a step that
// truncates to nothing cannot stall it), with a callback when it arrives.
//
// Template fields: bg, fg (references to the two rectangles), maxWidth.
#include <functional>

#include "engine/scene/Component.h"

class RectTransform;

class WGBar : public Component {
 public:
  RectTransform* bg = nullptr;
  RectTransform* fg = nullptr;
  int32_t maxWidth = 1500;
  float fNow = 0.0f;
  float factor = 0.05f;
  bool isAnima = false;
  std::function<void()> onFinish;

  void Load(const TemplateFields& fields) override;
  void Update() override;
  void SetVal(float fVal, bool withAnima, std::function<void()> onFinish = {});
  void DoOnFinish();
  // A random value with animation (a look at the bar in a test scene).
  void Test();
  // The fill's width for the next frame of a glide from `current` towards `target`.
  static int NextWidth(int current, int target, float factor);

 private:
  int Width() const;
  void SetWidth(int w);
};
