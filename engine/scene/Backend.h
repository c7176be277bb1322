#pragma once
// The seam between the engine and a platform.
//
// How a backend plugs in: derive from Backend and hand an instance to FrameLoop
// (FrameLoop::SetBackend). At the start of every rendered frame the loop calls PollEvents,
// in which the backend moves what the platform reported into Input's queue
// (Input::QueueTouch / QueuePointer / QueueKey / QueueText, screen pixels with the origin
// at the lower left and y up; the mouse is finger 0). The backend never draws by itself:
// the loop draws the frame with the shared drawing code (FrameRenderer) into the
// SDL_Renderer that Renderer() returns and then calls Present. The window backend returns
// its window's renderer and shows frames: the loop paints and presents a frame only when its
// picture differs from the last one painted (or the backend asks for a repaint) and never
// while the window cannot be seen; the headless backend returns a software renderer on an
// in-memory surface and draws only when a screenshot is asked for, so both show exactly the
// same picture. Screenshots read the renderer back (Screenshot::Save), so a backend needs
// nothing of its own for them.
//
// Between frames the loop waits (FrameLoop::WaitForNextFrame) through WaitUntil, which a
// backend with an event queue answers by waiting on it, so that an event or a Wake starts
// the next frame at once.
//
// All calls come from the main thread, except Wake.
#include <chrono>

struct SDL_Renderer;

class Backend {
 public:
  virtual ~Backend() = default;

  // Moves pending platform events into Input's queue. Once per rendered frame.
  virtual void PollEvents() = 0;
  // True once the user asked to close the program (window closed, SIGINT seen, ...).
  virtual bool QuitRequested() const = 0;

  // Size of the drawing area in pixels.
  virtual int ScreenWidth() const = 0;
  virtual int ScreenHeight() const = 0;

  // The renderer frames are drawn into; owned by the backend, valid for its lifetime.
  virtual SDL_Renderer* Renderer() = 0;
  // Whether the loop draws every frame whatever changed (benchmarks, tests) rather than only
  // on request.
  virtual bool DrawsEveryFrame() const = 0;
  // Whether frames are shown to a user (a window): then the loop draws when the picture
  // changed and presents what it drew.
  virtual bool ShowsFrames() const { return false; }
  // Whether what is presented can be seen now (not minimised, not hidden).
  virtual bool Visible() const { return true; }
  // True once after something outside the picture asked for a repaint (the window was
  // exposed, resized, restored).
  virtual bool TakeRepaintRequest() { return false; }
  // Shows the frame just drawn into Renderer().
  virtual void Present() = 0;

  // Waits until `deadline` or until a platform event or a Wake arrives, whichever is first.
  // False when the backend has no way to wait (the loop then waits by itself).
  virtual bool WaitUntil(std::chrono::steady_clock::time_point deadline) { return false; }
  // Any thread: ends a WaitUntil in progress (or the next one) early.
  virtual void Wake() {}

  // A text field gained (true) or lost (false) the keyboard focus: a window starts or stops
  // SDL text input so that typed text arrives as Input::QueueText.
  virtual void SetTextInput(bool on) {}

  // The window fills the screen (true) or is a window again; nothing without a window.
  virtual void SetFullscreen(bool on) {}
};
