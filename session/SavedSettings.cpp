/*
 * Moves player settings between the settings file and ConfigSettings, then runs the effects that
 * need more than a new value. Loading and changing both go through ConfigSettings::Set, so a value
 * it refuses is not applied, and Change does not write it to the file either.
 */
#include "session/SavedSettings.h"

#include <algorithm>

#include "base/Log.h"
#include "engine/platform/Settings.h"
#include "engine/scene/Backend.h"
#include "engine/scene/FrameLoop.h"
#include "session/ConfigSettings.h"
#include "ui/ViewTexts.h"

namespace {

std::string KeyFor(std::string_view name) { return "setting." + std::string(name); }

}  // namespace

const std::vector<std::string_view>& SavedSettings::Names() {
  // LoadSaved reads back only these names, but Change does not check against them: a setting
  // missing here would be saved and then not restored at the next start.
  static const std::vector<std::string_view> names = {"LANGUAGE",         "FULL_SCREEN",  "RELAY_REJOIN_SECONDS",
                                                      "SOUND_VOLUME",     "MUSIC_VOLUME", "RED_LIGHT_WARN_SECONDS",
                                                      "RENDER_SMOOTHING", "TOUCH_PAD"};
  return names;
}

void SavedSettings::LoadSaved() {
  Settings& settings = Settings::instance();
  const auto& given = ConfigSettings::commandLineNames;
  for (std::string_view name : Names()) {
    // The command line wins for this run, and the saved value stays in the file untouched.
    if (std::find(given.begin(), given.end(), name) != given.end()) continue;
    const std::string key = KeyFor(name);
    if (!settings.HasKey(key)) continue;
    std::string error;
    if (!ConfigSettings::Set(name, settings.GetString(key), error)) {
      Log::Err("settings: the saved {0} is left out: {1}", key, error);
      continue;
    }
    ApplyEffect(name);
  }
}

bool SavedSettings::Change(std::string_view name, std::string_view value) {
  std::string error;
  if (!ConfigSettings::Set(name, value, error)) {
    Log::Err("settings: {0}", error);
    return false;
  }
  Settings& settings = Settings::instance();
  settings.SetString(KeyFor(name), std::string(value));
  // A failed save is only logged: the new value still holds for this run and the caller still gets
  // true.
  if (!settings.Save()) Log::Err("settings: {0} could not be saved", name);
  Log::Info("settings: {0}={1}", name, value);
  ApplyEffect(name);
  return true;
}

void SavedSettings::ApplyEffect(std::string_view name) {
  if (name == "LANGUAGE") ViewTexts::LocalizeAll();
  if (name == "FULL_SCREEN") {
    if (Backend* backend = FrameLoop::backend()) backend->SetFullscreen(ConfigSettings::FULL_SCREEN);
  }
}
