#pragma once
// The frame loop. One rendered frame (RunFrame) is, in order:
//   1. the backend's events into Input, Input::BeginFrame, Time advances (capped);
//   2. the main-thread queue runs (work posted by other threads);
//   3. UI touch routing: presses, releases and clicks of buttons and text fields;
//   4. as many fixed steps of 0.02 s as the elapsed time requires (pending Starts first);
//   5. pending Starts, Update, routines, LateUpdate;
//   6. deferred destruction, then a due scene change;
//   7. drawing when the backend draws every frame or a screenshot is due: world, canvases,
//      then OnGUI (OnGUI runs every frame, drawn or not); a due screenshot is written;
//   8. deferred destruction again.
// Tests drive it by hand: RunFrame(1.0f / 60) with or without a backend.
#include <functional>
#include <string>

class Backend;
class RenderCache;

class FrameLoop {
 public:
  // The backend must outlive its use: set another (or null) before destroying it.
  static void SetBackend(Backend* backend);
  static Backend* backend();

  static void RunFrame(float frameTime);

  // Any thread: fn runs on the main thread at the next rendered frame.
  static void Post(std::function<void()> fn);

  // The drawing area: the backend's, or 1920 x 1080 without one.
  static int ScreenWidth();
  static int ScreenHeight();

  // Writes a PNG of the next drawn frame (drawn even headless); done(ok) is called after it.
  static void RequestScreenshot(const std::string& path, std::function<void(bool ok)> done = {});

  // Fixed steps run in the last frame.
  static int fixedStepsLastFrame();
  static long framesDrawn();
  static void WaitForNextFrame();
  static void Wake();

  // The textures made for the current backend's renderer.
  static RenderCache* renderCache();

  static void Reset();

 private:
  // Starts every component due to start (it marks them started, so it is a friend's job).
  static void StartPending();
};
