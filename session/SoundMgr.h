#pragma once
// Sound effects and the music loop. Game code asks for a clip by name ("jump", "throw",
// "catch", "score", ...): the clip is the file assets/sound/<name>.wav, written by
// scripts/make_sounds.py. Play is called by the world's thread (the main thread, or the
// relay's catch-up worker), so it is thread-safe; while the relay catches up (between
// SYNC_BEGIN and SYNC_END) nothing plays, since those moments are already past.
//
// The output is opened once by the program (OpenDevice); without it, or when no device
// answers (one log line), requests are still counted and the game runs silent. Volumes
// come from the settings SOUND_VOLUME and MUSIC_VOLUME and apply at once when they change.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "bus/MgrBase.h"
#include "engine/platform/AudioDevice.h"

class SoundMgr : public MgrBase<SoundMgr> {
 public:
  // The looped track of a match.
  static constexpr const char* kMusic = "music";

  std::atomic<bool> noSound{false};

  // Listens for GameEvent::SYNC_BEGIN and SYNC_END; installs itself as the views' and the
  // buttons' sound.
  void Init() override;

  // Opens the output with SDL's audio driver `driver` (empty: SDL's choice; "dummy" plays
  // nothing; "disk" writes the output to `diskFile`). False, with one log line, when no
  // device opens.
  bool OpenDevice(const std::string& driver, const std::string& diskFile = {});
  void CloseDevice();
  bool HasDevice() const { return device.IsOpen(); }

  void Play(const std::string& clipName);
  void OnSyncBegin() { noSound.store(true); }
  void OnSyncEnd() { noSound.store(false); }

  // The match's music loop (kept while already playing), and its end.
  void PlayMusic();
  void StopMusic();
  // Reads SOUND_VOLUME and MUSIC_VOLUME again (called when either changes).
  void ApplyVolumes();

  // How many requests for the clip were played (not silenced).
  int PlayCount(const std::string& clipName);

 private:
  friend class MgrBase<SoundMgr>;
  SoundMgr() = default;

  std::mutex playLock;  // a leaf lock
  std::map<std::string, int> played;
  bool musicWanted = false;
  AudioDevice device;
};
