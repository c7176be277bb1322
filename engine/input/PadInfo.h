#pragma once
// What the engine knows of one game pad: SDL's instance id (stable while it stays
// plugged in), the GUID that names its model (the key of a mapping line), its name, its
// kind and whether SDL has a mapping for it. A pad without a mapping still comes in as a
// raw joystick (numbered buttons, axes and hats), so it can be listed and mapped.
#include <string>

// The glyphs shown for a pad's buttons follow its family.
enum class PadStyle { Xbox, PlayStation, Nintendo };

struct PadInfo {
  int id = -1;
  std::string guid;
  std::string name;
  std::string typeName;  // "Xbox One", "PS4", "Switch Pro", "Virtual", ... ("Joystick" when unmapped)
  PadStyle style = PadStyle::Xbox;
  bool mapped = false;
  bool hasRumble = false;
};
