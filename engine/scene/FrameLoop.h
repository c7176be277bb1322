#pragma once
// The frame loop. One rendered frame (RunFrame) is, in order:
//   1. the backend's events into Input, Input::BeginFrame, Time advances (capped);
//   2. the main-thread queue runs (work posted by other threads);
//   3. UI touch routing: presses, releases and clicks of buttons and text fields;
//   4. as many fixed steps of 0.02 s as the elapsed time requires (pending Starts first);
//   5. pending Starts, Update, routines, LateUpdate;
//   6. deferred destruction, then a due scene change;
//   7. the picture: when a screenshot is due, the backend draws every frame, or it shows
//      frames (a window that can be seen), the frame's DrawList is built (world, canvases,
//      then what OnGUI draws; OnGUI runs every frame, drawn or not). It is painted when a
//      screenshot is due or the backend draws every frame, and in a window when it differs
//      from the last one painted (or the window asked for a repaint), at most at the display's
//      rate; a due screenshot is written;
//   8. deferred destruction again.
// Between frames a runner calls WaitForNextFrame, which paces frames to the display's rate
// and returns early for a platform event or a Wake (a relay frame arrived, work was posted).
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

  // Any thread: fn runs on the main thread at the next rendered frame (which it wakes).
  static void Post(std::function<void()> fn);

  // Main thread, between frames: returns when the next frame is due (one display frame after
  // the last one started), or earlier once an event arrives or Wake is called.
  static void WaitForNextFrame();
  // Any thread: the next frame should start now (ends or cuts short a WaitForNextFrame).
  static void Wake();

  // The drawing area: the backend's, or 1920 x 1080 without one.
  static int ScreenWidth();
  static int ScreenHeight();

  // Writes a PNG of the next drawn frame (drawn even headless); done(ok) is called after it.
  static void RequestScreenshot(const std::string& path, std::function<void(bool ok)> done = {});

  // Fixed steps run in the last frame.
  static int fixedStepsLastFrame();
  // Frames painted since the engine started (drawn into the backend's renderer).
  static long framesDrawn();

  // The textures made for the current backend's renderer.
  static RenderCache* renderCache();

  static void Reset();

 private:
  // Starts every component due to start (it marks them started, so it is a friend's job).
  static void StartPending();
};
