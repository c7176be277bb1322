#pragma once
// Everything the deterministic core needs from the match scene host, and where its outputs
// go. The game implements it in its match host; the tests and the replay command implement it
// with a recorder. Each function says on which thread it is called.
//
// The core itself never calls the output functions: it gathers its outputs in the world's
// StepOutputs while it steps, and the host dispatches them after the step, on the main thread,
// through StepOutputDispatcher.
#include <functional>
#include <string>

#include "bus/LobbyEnums.h"

class IMatchHost {
 public:
  virtual ~IMatchHost() = default;

  // ---- read by the core, on the thread that steps the world (the main thread during a
  // poll, the relay's catch-up worker during a catch-up run): must be safe to read there.

  // The host's debug flags and its local player's slot (-1 while unknown).
  virtual bool isIgnoreRedLight() const = 0;
  virtual bool isDebug() const = 0;
  virtual int currPlayerId() const = 0;

  // ---- called on the main thread, once, while the world is being built.

  // Opens the red-light view of the match HUD.
  virtual void OpenRedLightView() = 0;

  // ---- the step's outputs: called on the main thread by StepOutputDispatcher, after the
  // step that raised them, in the order it raised them.

  // Reports a battle event to the lobby; the host decides where the report goes.
  virtual void SendBattleEvent(BATTLE_EVENT gEvent, int playerIdx, int timeIdx, int eventIVal) = 0;
  // Asks for a sound effect.
  virtual void PlaySound(const std::string& clipName) = 0;
  // The red light struck in this step.
  virtual void OnRedLight() = 0;
  // Work the core left for the main thread (view creation, hit-point notices): run it now,
  // before the next output.
  virtual void RunAction(std::function<void()> action) = 0;
};
