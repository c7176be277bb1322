/*
 * Counts clip requests under a lock, while the two sync events switch counting off and on through
 * an atomic flag.
 */
#include "session/SoundMgr.h"

#include "bus/JMsg.h"

void SoundMgr::Init() {
  JMsg::instance().ListenMsg(GameEvent::SYNC_BEGIN, this, &SoundMgr::OnSyncBegin);
  JMsg::instance().ListenMsg(GameEvent::SYNC_END, this, &SoundMgr::OnSyncEnd);
}

void SoundMgr::Play(const std::string& clipName) {
  if (noSound.load()) return;
  std::lock_guard guard(playLock);
  ++played[clipName];
}

int SoundMgr::PlayCount(const std::string& clipName) {
  std::lock_guard guard(playLock);
  // A lookup that adds no entry for an unknown clip.
  auto it = played.find(clipName);
  return it == played.end() ? 0 : it->second;
}
