/*
 * Sets the fill's width in whole units from a value and maxWidth. SetVal either applies it at once
 * and runs the callback, or leaves Update to glide there frame by frame and run the callback on
 * arrival.
 */
#include "ui/WGBar.h"

#include <cstdlib>
#include <random>

#include "base/Log.h"
#include "engine/scene/TemplateFields.h"
#include "engine/ui/RectTransform.h"

void WGBar::Load(const TemplateFields& f) {
  bg = f.RefComponent<RectTransform>("bg");
  fg = f.RefComponent<RectTransform>("fg");
  maxWidth = f.Int("maxWidth", maxWidth);
}

int WGBar::Width() const { return fg ? static_cast<int>(fg->size().x) : 0; }

void WGBar::SetWidth(int w) {
  if (fg) fg->SetSize({static_cast<float>(w), fg->size().y});
}

void WGBar::SetVal(float fVal, bool withAnima, std::function<void()> finish) {
  fNow = fVal;
  isAnima = withAnima;
  // A callback still waiting from an earlier glide is logged and replaced without being run.
  if (onFinish) Log::Info("WGBar.onFinish missing");
  onFinish = std::move(finish);
  if (!withAnima) {
    SetWidth(static_cast<int>(fNow * static_cast<float>(maxWidth)));
    DoOnFinish();
  }
}

// With factor 0.05, 0 towards 100 gives 5, then 9. At 90 the step truncates to nothing, so it
// becomes 91; at 98 it becomes 99, which is within one unit and lands on 100.
int WGBar::NextWidth(int current, int target, float factor) {
  int w = static_cast<int>(static_cast<float>(current) + static_cast<float>(target - current) * factor);
  if (w == current && current != target) w += target > current ? 1 : -1;
  if (std::abs(w - target) < 2) w = target;
  return w;
}

void WGBar::Update() {
  if (!isAnima) return;
  int target = static_cast<int>(fNow * static_cast<float>(maxWidth));
  int w = NextWidth(Width(), target, factor);
  SetWidth(w);
  if (w == target) {
    isAnima = false;
    DoOnFinish();
  }
}

void WGBar::DoOnFinish() {
  // Emptied before the call, so that a callback may start a new SetVal without losing the callback
  // it passes.
  auto f = std::move(onFinish);
  onFinish = nullptr;
  if (f) f();
}

void WGBar::Test() {
  static std::minstd_rand engine{std::random_device{}()};
  SetVal(std::uniform_real_distribution<float>(0.0f, 1.0f)(engine), true);
}
