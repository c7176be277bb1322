#pragma once
// The settings a player changes in the game (the settings view, the language switch of the
// login view): each is a ConfigSettings setting, saved at once in the settings file under
// "setting.<NAME>" and taken from there at the next start, unless the run gives it with
// --set. A change takes effect at once (the language on every open view, full screen on the
// window). Main thread only.
#include <string>
#include <string_view>
#include <vector>

class SavedSettings {
 public:
  // The names kept in the settings file.
  static const std::vector<std::string_view>& Names();
  // Takes the saved values (a bad one is one log line and is left out) and applies them.
  static void LoadSaved();
  // Sets, saves and applies one setting; false, with one log line, for a bad value.
  static bool Change(std::string_view name, std::string_view value);

 private:
  static void ApplyEffect(std::string_view name);
};
