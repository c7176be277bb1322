#include "session/SoundMgr.h"

#include "base/Log.h"
#include "bus/JMsg.h"
#include "engine/scene/Object.h"
#include "engine/scene/Resources.h"
#include "engine/scene/SceneManager.h"
#include "engine/ui/Button.h"
#include "match/CUIController.h"
#include "session/ConfigSettings.h"
#include "view/ViewSound.h"

namespace {
std::string ClipFile(const std::string& clipName) { return Resources::FileFor("sound/" + clipName, ".wav").string(); }

float Volume(int setting) { return static_cast<float>(setting) / 100.0f; }
}  // namespace

void SoundMgr::Init() {
  JMsg::instance().ListenMsg(GameEvent::SYNC_BEGIN, this, &SoundMgr::OnSyncBegin);
  JMsg::instance().ListenMsg(GameEvent::SYNC_END, this, &SoundMgr::OnSyncEnd);
  ViewSound::player = [](const std::string& clip) { SoundMgr::instance().Play(clip); };
  // A match's music ends with its scene; the next match starts its own.
  SceneManager::AddLoadedListener([](const std::string&) { SoundMgr::instance().StopMusic(); });
  // The pad's buttons are held to move, not clicked: no click for them.
  Button::onAnyClick = [](Button& button) {
    if (!button.object()->GetComponent<CUIController>()) SoundMgr::instance().Play("click");
  };
}

bool SoundMgr::OpenDevice(const std::string& driver, const std::string& diskFile) {
  std::string error;
  if (!device.Open(driver, diskFile, error)) {
    Log::Info("sound: no audio device ({0}); the game runs silent", error);
    return false;
  }
  return true;
}

void SoundMgr::CloseDevice() { device.Close(); }

void SoundMgr::Play(const std::string& clipName) {
  if (noSound.load()) return;
  {
    std::lock_guard guard(playLock);
    ++played[clipName];
  }
  int volume = ConfigSettings::SOUND_VOLUME;
  if (volume <= 0 || !device.IsOpen()) return;
  std::string file = ClipFile(clipName);
  if (file.empty()) {
    Log::Err("sound clip {0} is missing", clipName);
    return;
  }
  device.PlayClip(file, Volume(volume));
}

void SoundMgr::PlayMusic() {
  musicWanted = true;
  ApplyVolumes();
}

void SoundMgr::StopMusic() {
  musicWanted = false;
  device.StopMusic();
}

void SoundMgr::ApplyVolumes() {
  // A muted loop is stopped rather than played at volume 0, so a player who mutes the music
  // costs the mixer nothing.
  if (!musicWanted || ConfigSettings::MUSIC_VOLUME <= 0) {
    device.StopMusic();
    return;
  }
  std::string file = ClipFile(kMusic);
  if (!file.empty()) device.PlayMusic(file, Volume(ConfigSettings::MUSIC_VOLUME));
}

int SoundMgr::PlayCount(const std::string& clipName) {
  std::lock_guard guard(playLock);
  // A lookup that adds no entry for an unknown clip.
  auto it = played.find(clipName);
  return it == played.end() ? 0 : it->second;
}
