/*
 * Keeps the frame clock in one shared State: BeginFrame advances it once per frame, and deltaTime
 * switches to the fixed step while SetInFixedStep is on.
 */
#include "engine/scene/Time.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {
struct State {
  // Summed as a double so that short frames still add up in long runs.
  double time = 0.0;
  float delta = 0.0f;
  bool inFixed = false;
  int frames = 0;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

// Built on first use, so real time counts from the first call, and anew after Reset.
State& S() {
  static State state;
  return state;
}
}  // namespace

float Time::time() { return static_cast<float>(S().time); }
float Time::deltaTime() { return S().inFixed ? kFixedStep : S().delta; }
int Time::frameCount() { return S().frames; }

float Time::realtimeSinceStartup() {
  return std::chrono::duration<float>(std::chrono::steady_clock::now() - S().start).count();
}

void Time::BeginFrame(float frameTime) {
  State& s = S();
  // Not a number would poison the running time and the fixed-step accumulator for good.
  s.delta = std::isnan(frameTime) ? 0.0f : std::clamp(frameTime, 0.0f, kMaxFrameTime);
  s.time += s.delta;
  ++s.frames;
}

void Time::SetInFixedStep(bool inFixed) { S().inFixed = inFixed; }

void Time::Reset() { S() = State{}; }
