/*
 * Translates between SDL's numeric input ids and the names settings and scripts use. Going from id
 * to name asks SDL and turns a null answer into an empty string. Going back, scancode names are
 * looked up by SDL itself, while button and axis names are found by trying each id and comparing
 * its name. A separate table places a key code on the US layout. The functions keep no state of
 * their own.
 */
#include "engine/input/InputNames.h"

#include <cctype>

#include <SDL_gamecontroller.h>
#include <SDL_keyboard.h>

#include "engine/input/KeyCode.h"

namespace {
// SDL's button and axis names are all lower case, so lowering the caller's text is enough to
// ignore case. The cast matters because tolower is undefined for negative char values.
std::string Lower(const std::string& s) {
  std::string out;
  for (char c : s) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}
}  // namespace

std::string InputNames::ScancodeName(int scancode) {
  // The range is checked before the cast, so 0 (unknown) and numbers past SDL's table give an
  // empty name.
  if (scancode <= SDL_SCANCODE_UNKNOWN || scancode >= SDL_NUM_SCANCODES) return {};
  const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(scancode));
  return name ? name : "";
}

int InputNames::ScancodeFromName(const std::string& name) {
  if (name.empty()) return -1;
  SDL_Scancode sc = SDL_GetScancodeFromName(name.c_str());  // case-insensitive already
  // SDL answers 0 for an unknown name; it becomes -1 to match the button and axis lookups.
  return sc == SDL_SCANCODE_UNKNOWN ? -1 : static_cast<int>(sc);
}

std::string InputNames::PadButtonName(int button) {
  const char* name = SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(button));
  // SDL gives null for a button id it does not know, and a std::string must not be built from
  // null.
  return name ? name : "";
}

// "DPLeft" is lowered to "dpleft" and matches at id 13; a name that matches no id gives -1.
int InputNames::PadButtonFromName(const std::string& name) {
  std::string lower = Lower(name);
  for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b)
    if (PadButtonName(b) == lower) return b;
  return -1;
}

std::string InputNames::PadAxisName(int axis) {
  const char* name = SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(axis));
  return name ? name : "";
}

int InputNames::PadAxisFromName(const std::string& name) {
  std::string lower = Lower(name);
  for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; ++a)
    if (PadAxisName(a) == lower) return a;
  return -1;
}

int InputNames::PadButtonCount() { return SDL_CONTROLLER_BUTTON_MAX; }
int InputNames::PadAxisCount() { return SDL_CONTROLLER_AXIS_MAX; }

// Letters and the digits 1 to 9 are runs in both numberings, so an offset does: 'w' is 22 past
// 'a', giving 4 + 22 = 26. Only lower-case letters count; 'A' gives 0. Arrow keys and the like
// drop the mask bit: Up, 0x40000052, gives 0x52.
int InputNames::UsScancodeForKey(int keyCode) {
  if (keyCode >= 'a' && keyCode <= 'z') return SDL_SCANCODE_A + (keyCode - 'a');
  if (keyCode >= '1' && keyCode <= '9') return SDL_SCANCODE_1 + (keyCode - '1');
  switch (keyCode) {
    // SDL puts 0 after 9, not before 1, so it cannot join the run above.
    case '0': return SDL_SCANCODE_0;
    case ' ': return SDL_SCANCODE_SPACE;
    case KeyCode::Return: return SDL_SCANCODE_RETURN;
    case KeyCode::Escape: return SDL_SCANCODE_ESCAPE;
    case KeyCode::Backspace: return SDL_SCANCODE_BACKSPACE;
    case KeyCode::Tab: return SDL_SCANCODE_TAB;
    case KeyCode::Delete: return SDL_SCANCODE_DELETE;
    case '-': return SDL_SCANCODE_MINUS;
    case '=': return SDL_SCANCODE_EQUALS;
    case '[': return SDL_SCANCODE_LEFTBRACKET;
    case ']': return SDL_SCANCODE_RIGHTBRACKET;
    case '\\': return SDL_SCANCODE_BACKSLASH;
    case ';': return SDL_SCANCODE_SEMICOLON;
    case '\'': return SDL_SCANCODE_APOSTROPHE;
    case '`': return SDL_SCANCODE_GRAVE;
    case ',': return SDL_SCANCODE_COMMA;
    case '.': return SDL_SCANCODE_PERIOD;
    case '/': return SDL_SCANCODE_SLASH;
    default: break;
  }
  // Keys without a character carry their scancode in their SDL key code.
  if (keyCode & SDLK_SCANCODE_MASK) return keyCode & ~SDLK_SCANCODE_MASK;
  return 0;
}
