#pragma once
// Routines that wait across frames: a step function run once per rendered frame (after
// Update, before LateUpdate) until it returns false, and delayed calls. A routine with an
// owner stops, without running again, once the owner (or its object) is asked to be
// destroyed, as its hooks do. Main thread only.
#include <functional>

class Component;

class Routines {
 public:
  static void Start(Component* owner, std::function<bool()> step);
  // Runs fn once, at the first frame at least `seconds` of running time later.
  static void Delay(Component* owner, float seconds, std::function<void()> fn);

  static void RunFrame();
  static void Reset();
};
