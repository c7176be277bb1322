#pragma once
// The match rule: when the match ends, when the red light strikes, what scoring does. The
// world calls Upt at the end of every step; players report their battle events through it.
#include "bus/LobbyEnums.h"

class World;
class PlayerBox;

class IGameRule {
 public:
  virtual ~IGameRule() = default;
  // Attaches to the world and starts the clock; returns the rule itself.
  virtual IGameRule* SetWorld(World* w) = 0;
  // Frames of match time left.
  virtual int GetFrameCount() = 0;
  virtual void Upt() = 0;
  virtual void SendEvent(PlayerBox* player, BATTLE_EVENT gEvent, int iVal) = 0;
};
