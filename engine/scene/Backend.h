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
// its window's renderer and draws every frame; the headless backend returns a software
// renderer on an in-memory surface and draws only when a screenshot is asked for, so both
// show exactly the same picture. Screenshots read the renderer back (Screenshot::Save),
// so a backend needs nothing of its own for them.
//
// All calls come from the main thread.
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
  // Whether the loop draws and presents every frame (a window) or only on request (headless).
  virtual bool DrawsEveryFrame() const = 0;
  // Shows the frame just drawn into Renderer().
  virtual void Present() = 0;

  // A text field gained (true) or lost (false) the keyboard focus: a window starts or stops
  // SDL text input so that typed text arrives as Input::QueueText.
  virtual void SetTextInput(bool on) {}

  // The window fills the screen (true) or is a window again; nothing without a window.
  virtual void SetFullscreen(bool on) {}
};
