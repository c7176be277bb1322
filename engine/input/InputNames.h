#pragma once
// The names input sources go by in settings files and scripts, all SDL's own: scancode names
// ("W", "Left", "Space"), controller button names ("a", "dpleft", "leftshoulder") and
// controller axis names ("leftx", "righttrigger"). Lookups of names ignore case. Unknown
// names give -1.
#include <string>

class InputNames {
 public:
  static std::string ScancodeName(int scancode);
  static int ScancodeFromName(const std::string& name);
  static std::string PadButtonName(int button);
  static int PadButtonFromName(const std::string& name);
  static std::string PadAxisName(int axis);
  static int PadAxisFromName(const std::string& name);
  static int PadButtonCount();
  static int PadAxisCount();
  // The scancode of a key code on a US keyboard: where scripts and tests press a key named
  // by its character, the key sits where it sits on a US layout (0 when it has no place).
  static int UsScancodeForKey(int keyCode);
};
