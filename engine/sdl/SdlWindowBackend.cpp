#include "engine/sdl/SdlWindowBackend.h"

#include <cstdlib>
#include <thread>

#include <SDL.h>
#include <SDL_image.h>

#include "base/Log.h"
#include "engine/input/Input.h"
#include "engine/scene/FrameLoop.h"

namespace {

bool DisplayNamed() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 != nullptr && x11[0] != '\0') || (wayland != nullptr && wayland[0] != '\0');
}

// Before SDL's video starts: a touch must reach the game once, as a touch, and the mouse
// once, as the mouse.
void SetInputHints() {
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
}

bool StartVideo(std::string& error) {
  SetInputHints();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("cannot start SDL video: ") + SDL_GetError();
    return false;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  std::string name = driver != nullptr ? driver : "";
  if (name == "dummy" || name == "offscreen" || name == "evdev") {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    error = "SDL's video driver \"" + name + "\" shows no window";
    return false;
  }
  return true;
}

}  // namespace

bool SdlWindowBackend::DisplayAvailable() {
  if (!DisplayNamed()) return false;
  std::string ignored;  // only whether a window could open
  if (!StartVideo(ignored)) return false;
  bool any = SDL_GetNumVideoDisplays() > 0;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return any;
}

std::unique_ptr<SdlWindowBackend> SdlWindowBackend::Open(const Options& options, std::string& error) {
  if (!StartVideo(error)) return nullptr;
  std::unique_ptr<SdlWindowBackend> backend(new SdlWindowBackend());
  backend->sdlWindow =
      SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width,
                       options.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_SHOWN);
  if (backend->sdlWindow == nullptr) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    return nullptr;  // the destructor stops the video again
  }

  if (!options.iconPath.empty()) {
    if (SDL_Surface* icon = IMG_Load(options.iconPath.c_str())) {
      SDL_SetWindowIcon(backend->sdlWindow, icon);
      SDL_FreeSurface(icon);
    } else {
      Log::Info("window: no icon ({0})", std::string(IMG_GetError()));
    }
  }

  // Smaller than this, no view of the game is readable.
  SDL_SetWindowMinimumSize(backend->sdlWindow, 320, 180);

  Uint32 vsync = options.vsync ? SDL_RENDERER_PRESENTVSYNC : 0;
  if (!options.software) {
    backend->renderer = SDL_CreateRenderer(backend->sdlWindow, -1, SDL_RENDERER_ACCELERATED | vsync);
  }
  if (backend->renderer == nullptr) {
    if (!options.software) {
      Log::Info("window: no accelerated renderer ({0}); drawing in software", SDL_GetError());
    }
    backend->renderer = SDL_CreateRenderer(backend->sdlWindow, -1, SDL_RENDERER_SOFTWARE);
  }
  if (backend->renderer == nullptr) {
    error = std::string("cannot draw into the window: ") + SDL_GetError();
    return nullptr;
  }
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(backend->renderer, &info);
  backend->accelerated = (info.flags & SDL_RENDERER_ACCELERATED) != 0;
  backend->vsyncActive = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
  SDL_SetRenderDrawBlendMode(backend->renderer, SDL_BLENDMODE_BLEND);
  backend->pads = std::make_unique<SdlPads>();

  // SDL starts text input on its own on desktops; the game asks for it per text field.
  SDL_StopTextInput();
  backend->wakeEvent = SDL_RegisterEvents(1);
  if (backend->wakeEvent == static_cast<Uint32>(-1)) backend->wakeEvent = 0;
  Log::Info("window: {0} x {1}, renderer {2}{3}", backend->ScreenWidth(), backend->ScreenHeight(),
            info.name != nullptr ? info.name : "?", backend->vsyncActive ? ", vsync" : "");
  return backend;
}

SdlWindowBackend::~SdlWindowBackend() {
  if (FrameLoop::backend() == this) FrameLoop::SetBackend(nullptr);
  if (textInput) SDL_StopTextInput();
  pads.reset();
  if (renderer != nullptr) SDL_DestroyRenderer(renderer);
  if (sdlWindow != nullptr) SDL_DestroyWindow(sdlWindow);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// A minimised window may report no pixels at all; the canvas divides by these sizes, so
// they never drop below one.
int SdlWindowBackend::ScreenWidth() const {
  int w = 0, h = 0;
  if (renderer != nullptr) SDL_GetRendererOutputSize(renderer, &w, &h);
  return w > 0 ? w : 1;
}

int SdlWindowBackend::ScreenHeight() const {
  int w = 0, h = 0;
  if (renderer != nullptr) SDL_GetRendererOutputSize(renderer, &w, &h);
  return h > 0 ? h : 1;
}

void SdlWindowBackend::ToScreen(int windowX, int windowY, float* x, float* y) const {
  // The drawing area may have more pixels than the window has points (high-DPI screens).
  int ww = 1, wh = 1;
  SDL_GetWindowSize(sdlWindow, &ww, &wh);
  float sx = static_cast<float>(ScreenWidth()) / static_cast<float>(ww > 0 ? ww : 1);
  float sy = static_cast<float>(ScreenHeight()) / static_cast<float>(wh > 0 ? wh : 1);
  // The centre of the pixel under the pointer, y flipped so that up is positive.
  *x = (static_cast<float>(windowX) + 0.5f) * sx;
  *y = static_cast<float>(ScreenHeight()) - (static_cast<float>(windowY) + 0.5f) * sy;
}

void SdlWindowBackend::PollEvents() {
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) HandleEvent(event);
}

void SdlWindowBackend::HandleEvent(const SDL_Event& event) {
  if (pads && pads->HandleEvent(event)) return;
  switch (event.type) {
    case SDL_QUIT: quit = true; break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: quit = true; break;
        case SDL_WINDOWEVENT_FOCUS_LOST: ReleaseEverything(); break;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN: minimized = true; break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_SHOWN:
          minimized = false;
          repaint = true;
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED: repaint = true; break;
        default: break;
      }
      break;

    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      bool down = event.type == SDL_KEYDOWN;
      if (event.key.keysym.sym == SDLK_F11) {
        if (down && event.key.repeat == 0) ToggleFullscreen();
        break;
      }
      if (down && event.key.repeat != 0) break;  // held keys are a state, not a stream
      int key = static_cast<int>(event.key.keysym.sym);
      int scancode = static_cast<int>(event.key.keysym.scancode);
      if (down) keysDown[key] = scancode;
      else keysDown.erase(key);
      Input::QueueKey(key, down, scancode);
      break;
    }
    case SDL_TEXTINPUT:
      if (textInput) Input::QueueText(event.text.text);
      break;

    case SDL_MOUSEMOTION: {
      if (event.motion.which == SDL_TOUCH_MOUSEID) break;  // a touch, already seen as one
      float x, y;
      ToScreen(event.motion.x, event.motion.y, &x, &y);
      pointer = {x, y};
      Input::QueuePointer({x, y});
      if (mouseDown) Input::QueueTouch(0, TouchPhase::Moved, {x, y});
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) break;
      bool down = event.type == SDL_MOUSEBUTTONDOWN;
      if (down == mouseDown) break;  // a release without a press (focus games) is not a click
      float x, y;
      ToScreen(event.button.x, event.button.y, &x, &y);
      pointer = {x, y};
      mouseDown = down;
      // While held, a release outside the window still comes back to us.
      SDL_CaptureMouse(down ? SDL_TRUE : SDL_FALSE);
      Input::QueuePointer({x, y});
      Input::QueueTouch(0, down ? TouchPhase::Began : TouchPhase::Ended, {x, y});
      break;
    }

    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      const SDL_TouchFingerEvent& touch = event.tfinger;
      if (touch.touchId == SDL_MOUSE_TOUCHID) break;  // the mouse, already seen as finger 0
      // Finger positions are 0 ... 1 of the window, y down.
      Vector2 position{touch.x * static_cast<float>(ScreenWidth()),
                       (1.0f - touch.y) * static_cast<float>(ScreenHeight())};
      if (event.type == SDL_FINGERDOWN) {
        int id = fingers.Acquire(touch.touchId, touch.fingerId);
        fingersDown[id] = position;
        Input::QueueTouch(id, TouchPhase::Began, position);
      } else if (event.type == SDL_FINGERMOTION) {
        if (auto id = fingers.Find(touch.touchId, touch.fingerId)) {
          fingersDown[*id] = position;
          Input::QueueTouch(*id, TouchPhase::Moved, position);
        }
      } else if (auto id = fingers.Release(touch.touchId, touch.fingerId)) {
        fingersDown.erase(*id);
        Input::QueueTouch(*id, TouchPhase::Ended, position);
      }
      break;
    }
    default: break;
  }
}

void SdlWindowBackend::ReleaseEverything() {
  for (const auto& [key, scancode] : keysDown) Input::QueueKey(key, false, scancode);
  keysDown.clear();
  // Pads send nothing while the window is in the background: what they hold is let go now.
  Input::QueueFocusLost();
  if (mouseDown) {
    mouseDown = false;
    SDL_CaptureMouse(SDL_FALSE);
    Input::QueueTouch(0, TouchPhase::Canceled, pointer);
  }
  for (const auto& [id, position] : fingersDown) Input::QueueTouch(id, TouchPhase::Canceled, position);
  fingersDown.clear();
  fingers.Clear();
}

void SdlWindowBackend::Present() { SDL_RenderPresent(renderer); }

bool SdlWindowBackend::Visible() const {
  if (minimized) return false;
  Uint32 flags = SDL_GetWindowFlags(sdlWindow);
  return (flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) == 0;
}

bool SdlWindowBackend::TakeRepaintRequest() {
  bool was = repaint;
  repaint = false;
  return was;
}

bool SdlWindowBackend::WaitUntil(std::chrono::steady_clock::time_point deadline) {
  // SDL sleeps in the display connection until an event, a pushed one included, or the time
  // is up. An event that changes what is held (a key, a button, a finger down or up, typed
  // text, the window) or a Wake starts the next frame at once; pointer and finger motion is
  // taken in and the wait goes on, so that a stream of motion does not run frames faster than
  // the display (animations count rendered frames).
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return true;
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, static_cast<int>(left.count())) == 0) return true;
    if (wakeEvent != 0 && event.type == wakeEvent) return true;
    HandleEvent(event);
    if (event.type != SDL_MOUSEMOTION && event.type != SDL_FINGERMOTION) return true;
  }
}

void SdlWindowBackend::Wake() {
  if (wakeEvent == 0) return;
  SDL_Event event{};
  event.type = wakeEvent;
  SDL_PushEvent(&event);
}

void SdlWindowBackend::SetTextInput(bool on) {
  if (on == textInput) return;
  textInput = on;
  if (on) SDL_StartTextInput();
  else SDL_StopTextInput();
}

bool SdlWindowBackend::isFullscreen() const {
  return (SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

void SdlWindowBackend::ToggleFullscreen() { SetFullscreen(!isFullscreen()); }

void SdlWindowBackend::SetFullscreen(bool on) {
  if (!sdlWindow || on == isFullscreen()) return;
  if (SDL_SetWindowFullscreen(sdlWindow, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
    Log::Error("window: cannot switch full screen: {0}", SDL_GetError());
  }
}
