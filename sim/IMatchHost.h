#pragma once
// Everything the deterministic core needs from the match scene host. The game implements it
// on the main thread; the tests and the replay command implement it with a recorder.
#include <functional>
#include <string>

#include "bus/LobbyEnums.h"

class IMatchHost {
 public:
  virtual ~IMatchHost() = default;
  // Queues an action to run later on the main thread, with the host's other actions, in order.
  // Callable from the thread that steps the world.
  virtual void AddAction(std::function<void()> action) = 0;
  // The host's debug flags and its local player's slot (-1 while unknown).
  virtual bool isIgnoreRedLight() const = 0;
  virtual bool isDebug() const = 0;
  virtual int currPlayerId() const = 0;
  // Reports a battle event to the lobby; the host decides where the report goes.
  virtual void SendBattleEvent(BATTLE_EVENT gEvent, int playerIdx, int timeIdx, int eventIVal) = 0;
  // Opens the red-light view of the match HUD.
  virtual void OpenRedLightView() = 0;
  // Asks for a sound effect.
  virtual void PlaySound(const std::string& clipName) = 0;
};
