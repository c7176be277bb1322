#pragma once
// What the match host asks of the game above it: the room it plays, the settings and queue it
// starts the relay with, the lobby reports, the sound, and the views over a match. The session
// layer implements it (session/MatchSession) and installs it when the application root is
// first made; a host that starts without one logs an error and plays nothing. Main thread only.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/MainThreadPoster.h"
#include "bus/LobbyEnums.h"
#include "net/wire/proto/RoomDataType.pb.h"
#include "sim/WorldDigest.h"

class GameMono;

class IMatchSession {
 public:
  // The installed session, or null.
  static IMatchSession* Current();
  static void Install(IMatchSession* session);

  // The room of the match (a debug match writes its own room there first).
  virtual jproto::RoomInfoNotify& Room() = 0;
  // The name the room gives the player in `slot`; none when it names nobody there.
  virtual std::optional<std::string> PlayerName(int slot) const = 0;
  // Where the relay is, from the settings.
  virtual std::string RelayAddress() const = 0;
  virtual int RelayPort() const = 0;
  // The application root's main-thread queue (the root is made when there is none); empty
  // when no root can be made.
  virtual MainThreadPoster Poster() = 0;
  // Reports a battle event to the lobby.
  virtual void SendBattleEvent(BATTLE_EVENT gEvent, int eventIVal, int playerIdx, int timeIdx) = 0;
  // Reports the world's digest after frame `frameIdx`.
  virtual void SendWorldDigest(uint32_t roomUid, int32_t frameIdx, const WorldDigest::Value& value) = 0;
  virtual void PlaySound(const std::string& clipName) = 0;

  // The views over a match: the score and time view bound to `host`, the results view, the
  // red-light warning, the out-of-sync mark.
  virtual void OpenScore(GameMono& host) = 0;
  virtual void OpenGameOver() = 0;
  virtual void OpenRedLight() = 0;
  // The mark that this client's world left the room's.
  virtual void OpenOutOfSync() = 0;
  // A message box with the string table's text for `key` (its {0} filled with `arg` when
  // given); its OK runs `onOk`.
  virtual void ShowMessage(const std::string& key, std::optional<int> arg, std::function<void()> onOk) = 0;

  // How long a broken relay connection is joined again before the match gives up (seconds;
  // 0 gives up at once).
  virtual int RelayRejoinSeconds() const = 0;
  // The "reconnecting" notice, counting down to `deadline` (engine time), until hidden.
  virtual void ShowRejoining(float deadline) = 0;
  virtual void HideRejoining() = 0;
  // Escape went down in a match: the match's menu opens unless a dialog or a text field
  // takes the key; its "leave" runs `leave` (the host closes its relay) before the main
  // menu loads.
  virtual void OnEscape(std::function<void()> leave) = 0;

 protected:
  ~IMatchSession() = default;
};
