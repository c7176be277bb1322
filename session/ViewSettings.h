#pragma once
// Hands the presentation settings (sound and music volume, the red-light warning, the motion
// smoothing, the touch pad) to the views and the sound manager, which sit below the
// session's settings: at once when a setting changes, and all of them when installed. Also
// gives the views their texts from the string table.
#include <string_view>

class ViewSettings {
 public:
  // Makes itself the settings' change listener and applies every setting now.
  static void Install();
  static void Apply(std::string_view name);
  static void ApplyAll();
};
