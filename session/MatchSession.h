#pragma once
// The session side of a match: the match host's IMatchSession on the room manager, the
// settings, the application root, the lobby commands, the sound and the view manager.
// Installed once, when the application root is first made (GameMain::Init).
#include "match/IMatchSession.h"

class MatchSession : public IMatchSession {
 public:
  // Makes the one session and installs it.
  static void Install();

  jproto::RoomInfoNotify& Room() override;
  std::optional<std::string> PlayerName(int slot) const override;
  std::string RelayAddress() const override;
  int RelayPort() const override;
  MainThreadPoster Poster() override;
  void SendBattleEvent(BATTLE_EVENT gEvent, int eventIVal, int playerIdx, int timeIdx) override;
  void PlaySound(const std::string& clipName) override;
  void OpenScore(GameMono& host) override;
  void OpenGameOver() override;
  void OpenRedLight() override;
  void OpenOutOfSync() override;
  void SendWorldDigest(uint32_t roomUid, int32_t frameIdx, const WorldDigest::Value& value) override;
  void ShowMessage(const std::string& key, std::optional<int> arg, std::function<void()> onOk) override;
  int RelayRejoinSeconds() const override;
  void ShowRejoining(float deadline) override;
  void HideRejoining() override;
  void OnEscape(std::function<void()> leave) override;
};
