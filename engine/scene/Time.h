#pragma once
// Running time and frame time as the frame loop advances them. Main thread only.
class Time {
 public:
  static constexpr float kFixedStep = 0.02f;
  // A frame longer than this counts as this long, so that a stall (a debugger, a slow disk)
  // never runs hundreds of fixed steps in one go.
  static constexpr float kMaxFrameTime = 1.0f / 3.0f;

  // Seconds since the engine started, as the sum of (capped) frame times.
  static float time();
  // The current frame's time; inside FixedUpdate the fixed step.
  static float deltaTime();
  static float fixedDeltaTime() { return kFixedStep; }
  // Rendered frames begun since start (the first frame is 1).
  static int frameCount();
  // Wall-clock seconds since the engine started.
  static float realtimeSinceStartup();

  // Frame loop side.
  static void BeginFrame(float frameTime);
  static void SetInFixedStep(bool inFixed);
  static void Reset();
};
