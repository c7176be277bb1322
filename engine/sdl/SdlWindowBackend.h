#pragma once
// The window backend: an SDL2 window with its renderer, touch, mouse and keyboard.
//
// The window is resizable and F11 toggles full screen; the frame is drawn at the window's
// pixel size and the engine's canvas scales itself to it. Rendering is accelerated where the
// machine has it and in software otherwise (or when asked), with vsync where the renderer
// offers it. The frame loop paints only frames whose picture changed, never while the window
// is minimised or hidden, and waits between frames in SDL's event queue, so that an event (or
// FrameLoop::Wake, which pushes one) starts the next frame at once.
//
// Input reaches the engine once per event: touches as fingers 1, 2, ... (FingerIds), the
// left mouse button as finger 0 and the pointer, keys by SDL key code (the character code
// for character keys) with their scancode, game pads through SdlPads, typed text while a
// text field has the focus. SDL's habit of turning
// touches into synthetic mouse events (and the mouse into synthetic touches) is switched off
// and any such event that still comes is dropped, so a touch never counts twice. Closing the
// window asks the program to quit.
//
// Main thread only (Wake excepted); one window at a time.
#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>

#include <SDL_stdinc.h>

#include "engine/scene/Backend.h"
#include "engine/scene/Vector2.h"
#include "engine/sdl/FingerIds.h"
#include "engine/sdl/SdlPads.h"

struct SDL_Window;
union SDL_Event;

class SdlWindowBackend : public Backend {
 public:
  struct Options {
    std::string title = "Boxparty";
    // A PNG for the window's icon; empty or unreadable: the system's default icon.
    std::string iconPath;
    int width = 1280;
    int height = 720;
    bool software = false;  // the software renderer even where acceleration exists
    bool vsync = true;
  };

  // Null with `error` set when no window can be opened (no display, no video driver).
  static std::unique_ptr<SdlWindowBackend> Open(const Options& options, std::string& error);
  // Whether a window could be opened here: a display is named in the environment and SDL's
  // video starts on it.
  static bool DisplayAvailable();

  ~SdlWindowBackend() override;
  SdlWindowBackend(const SdlWindowBackend&) = delete;
  SdlWindowBackend& operator=(const SdlWindowBackend&) = delete;

  void PollEvents() override;
  bool QuitRequested() const override { return quit; }
  int ScreenWidth() const override;
  int ScreenHeight() const override;
  SDL_Renderer* Renderer() override { return renderer; }
  bool DrawsEveryFrame() const override { return false; }
  bool ShowsFrames() const override { return true; }
  bool Visible() const override;
  bool TakeRepaintRequest() override;
  void Present() override;
  bool WaitUntil(std::chrono::steady_clock::time_point deadline) override;
  void Wake() override;
  void SetTextInput(bool on) override;
  void SetFullscreen(bool on) override;

  // Handles one SDL event as PollEvents does (tests feed events through SDL's queue or here).
  void HandleEvent(const SDL_Event& event);

  SDL_Window* window() const { return sdlWindow; }
  bool isAccelerated() const { return accelerated; }
  bool hasVsync() const { return vsyncActive; }
  bool isFullscreen() const;
  void ToggleFullscreen();

 private:
  SdlWindowBackend() = default;
  // Window coordinates (origin top left, y down) to screen pixels (origin lower left, y up).
  void ToScreen(int windowX, int windowY, float* x, float* y) const;
  // The window lost the keyboard or the pointer: whatever is held is let go, so a key, a
  // pad button or a finger held at that moment does not stay down for ever.
  void ReleaseEverything();

  SDL_Window* sdlWindow = nullptr;
  SDL_Renderer* renderer = nullptr;
  bool accelerated = false;
  bool vsyncActive = false;
  bool quit = false;
  bool mouseDown = false;
  bool textInput = false;
  FingerIds fingers;
  std::map<int, Vector2> fingersDown;  // id -> last position
  Vector2 pointer;
  std::map<int, int> keysDown;  // key code -> scancode
  std::unique_ptr<SdlPads> pads;
  bool minimized = false;
  bool repaint = true;   // the first frame is painted
  Uint32 wakeEvent = 0;  // an event type of our own that only ends a wait
};
