#pragma once
// The input of the current rendered frame: touches, the pointer, keys, game pads and typed
// text.
//
// Backends and the script runner only queue events (Queue*); the frame loop applies the
// queue once at the start of every frame (BeginFrame), so game code sees one consistent
// state for the whole frame. A finger, key or pad button that goes down and up between two
// frames is seen down in one frame and up in the next, never not at all. The pointer
// (mouse) acts as finger 0. Main thread only.
//
// Keys carry both their key code (the character on the key cap, for text and shortcuts)
// and their scancode (the key's position, SDL_Scancode, for bindings: the key where W is on
// a US keyboard is the same key on an AZERTY one, which prints Z). Pads are named by SDL's
// instance id; their buttons and axes are SDL_GameControllerButton / SDL_GameControllerAxis
// values. A pad that is removed takes everything it held with it in the same frame, and a
// lost window focus lets go of every key and pad button.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/input/PadInfo.h"
#include "engine/input/Touch.h"
#include "engine/scene/Vector2.h"

class PadDriver;

// The kind of the latest input that did something (a finger down, a key down, a pad button
// down or a stick pushed past the middle), for views that follow the device in use.
enum class InputKind { None, Touch, Key, Pad };

struct PadState {
  static constexpr int kButtons = 32;
  static constexpr int kAxes = 6;
  static constexpr int kRawAxes = 16;
  static constexpr int kRawHats = 4;

  PadInfo info;
  uint32_t buttons = 0;  // bit n: controller button n held (mapped pads)
  std::array<int16_t, kAxes> axes{};
  // Unmapped pads report their raw joystick instead: numbered buttons, axes and hats.
  uint64_t rawButtons = 0;
  std::array<int16_t, kRawAxes> rawAxes{};
  std::array<uint8_t, kRawHats> rawHats{};

  bool Button(int button) const { return button >= 0 && button < kButtons && (buttons >> button & 1u) != 0; }
  int Axis(int axis) const { return axis >= 0 && axis < kAxes ? axes[static_cast<size_t>(axis)] : 0; }
};

class Input {
 public:
  // Read side.
  static const std::vector<Touch>& touches();
  static int touchCount();
  // The pointer's last known position, pressed or not (a touch moves it as well).
  static Vector2 mousePosition();
  static bool GetKey(int keyCode);        // held
  static bool GetKeyDown(int keyCode);    // went down this frame
  static bool GetKeyUp(int keyCode);      // went up this frame
  static bool GetScancode(int scancode);  // the key at that position is held
  // UTF-8 text typed this frame.
  static const std::string& inputString();
  // Pads plugged in, in the order they came.
  static const std::vector<PadState>& pads();
  static const PadState* FindPad(int padId);
  static InputKind lastInputKind();
  // The pad used last (-1 before any) and its glyph family.
  static int lastPadId();
  static PadStyle lastPadStyle();

  // Write side. Phase is Began, Moved, Ended or Canceled; a cancelled touch (the window
  // lost the focus) ends the touch like Ended, but buttons and text fields see no click.
  static void QueueTouch(int fingerId, TouchPhase phase, Vector2 screenPosition);
  static void QueuePointer(Vector2 screenPosition);
  // A key without a scancode (-1) is taken to sit where it sits on a US keyboard (scripts,
  // tests); 0 is a key with no known position.
  static constexpr int kUsPosition = -1;
  static void QueueKey(int keyCode, bool down, int scancode = kUsPosition);
  static void QueueText(const std::string& utf8);
  // A pad came (or its mapping changed: the same id again updates its description).
  static void QueuePadAdded(const PadInfo& info);
  static void QueuePadRemoved(int padId);
  static void QueuePadButton(int padId, int button, bool down);
  static void QueuePadAxis(int padId, int axis, int value);
  static void QueueJoyButton(int padId, int index, bool down);
  static void QueueJoyAxis(int padId, int index, int value);
  static void QueueJoyHat(int padId, int index, int hatBits);
  // Every key and pad button is let go, every axis back in the middle.
  static void QueueFocusLost();

  // The backend's pad services (rumble, mappings); null when no backend opened pads.
  static PadDriver* padDriver();
  static void SetPadDriver(PadDriver* driver);

  // Frame loop.
  static void BeginFrame();
  static void Reset();
};
