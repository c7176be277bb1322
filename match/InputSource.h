#pragma once
// One thing that can press an action: a key by its position ("key:W"), a pad button
// ("pad:a", "pad:dpleft") or one direction of a pad axis ("pad:leftx-", "pad:righttrigger+").
// Names are SDL's own (scancode, controller button and axis names); parsing ignores case
// and ToString gives the canonical spelling, so a source read and written back is stable.
#include <optional>
#include <string>

struct InputSource {
  enum class Kind { Key, PadButton, PadAxis };

  Kind kind = Kind::Key;
  int code = 0;  // SDL_Scancode, SDL_GameControllerButton or SDL_GameControllerAxis
  int sign = 0;  // +1 or -1 for an axis

  static std::optional<InputSource> Parse(const std::string& text);
  static InputSource Key(int scancode) { return {Kind::Key, scancode, 0}; }
  static InputSource Button(int button) { return {Kind::PadButton, button, 0}; }
  static InputSource Axis(int axis, int sign) { return {Kind::PadAxis, axis, sign < 0 ? -1 : 1}; }

  std::string ToString() const;
  bool isPad() const { return kind != Kind::Key; }
  bool operator==(const InputSource& o) const = default;
};
