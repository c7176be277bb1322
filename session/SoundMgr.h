#pragma once
// Sound effects. The game names its clips ("jump", "throw") but ships no sounds, so Play
// makes no sound: it counts the requests per clip, which is what tests can see. Play is
// called by the world's thread (the main thread, or the relay's catch-up worker), so it is
// thread-safe; while the relay catches up (between SYNC_BEGIN and SYNC_END) nothing counts.
#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include "bus/MgrBase.h"

class SoundMgr : public MgrBase<SoundMgr> {
 public:
  std::atomic<bool> noSound{false};

  // Listens for GameEvent::SYNC_BEGIN and SYNC_END.
  void Init() override;

  void Play(const std::string& clipName);
  void OnSyncBegin() { noSound.store(true); }
  void OnSyncEnd() { noSound.store(false); }

  // How many requests for the clip were played (not silenced).
  int PlayCount(const std::string& clipName);

 private:
  friend class MgrBase<SoundMgr>;
  SoundMgr() = default;

  std::mutex playLock;  // a leaf lock
  std::map<std::string, int> played;
};
