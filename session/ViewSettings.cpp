/*
 * Routes each setting by name to the static field or manager that uses it. Install sets both hooks
 * before ApplyAll pushes the current values; later changes reach Apply one name at a time, and a
 * name it does not know does nothing.
 */
#include "session/ViewSettings.h"

#include "match/TouchPadView.h"
#include "session/ConfigSettings.h"
#include "session/SoundMgr.h"
#include "session/StringTable.h"
#include "ui/RedLightWarning.h"
#include "ui/ViewText.h"
#include "view/MotionSmoother.h"

void ViewSettings::Install() {
  ViewText::lookup = [](std::string_view key) { return StringTable::Get(key); };
  ConfigSettings::onChanged = [](std::string_view name) { Apply(name); };
  ApplyAll();
}

void ViewSettings::Apply(std::string_view name) {
  if (name == "SOUND_VOLUME" || name == "MUSIC_VOLUME") SoundMgr::instance().ApplyVolumes();
  if (name == "RED_LIGHT_WARN_SECONDS") RedLightWarning::warnSeconds = ConfigSettings::RED_LIGHT_WARN_SECONDS;
  if (name == "RENDER_SMOOTHING") MotionSmoother::mode = MotionSmoother::ModeNamed(ConfigSettings::RENDER_SMOOTHING);
  if (name == "TOUCH_PAD") TouchPadView::mode = TouchPadView::ModeNamed(ConfigSettings::TOUCH_PAD);
}

void ViewSettings::ApplyAll() {
  // MUSIC_VOLUME is left out because SOUND_VOLUME already triggers the same ApplyVolumes call.
  for (std::string_view name : {"SOUND_VOLUME", "RED_LIGHT_WARN_SECONDS", "RENDER_SMOOTHING", "TOUCH_PAD"}) Apply(name);
}
