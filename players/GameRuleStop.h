#pragma once
// The rule of a real match: a clock of matchTimeMax seconds, a red light at a fixed interval
// drawn from the room's random table, ranks in scoring order, and the battle-event reports.
#include <cstdint>

#include "players/IGameRule.h"
#include "players/RandomTable.h"

namespace jproto {
class RoomInfoNotify;
}

class GameRuleStop : public IGameRule {
 public:
  // Keeps a reference to the room information: the caller keeps it alive longer than the
  // world (the room manager holds it for the whole match).
  explicit GameRuleStop(const jproto::RoomInfoNotify& roomInfoNotify);

  IGameRule* SetWorld(World* w) override;
  int GetFrameCount() override { return frameCount; }
  // The frame count at which the next red light strikes (read by the warning view).
  int32_t NextRedFrame() const { return nextRedFrame; }
  void Upt() override;
  void SendEvent(PlayerBox* player, BATTLE_EVENT gEvent, int iVal) override;

  void CalcNextRedFrame();
  void OnGameOver();

  World* world = nullptr;
  int32_t frameCount = 0;
  bool isOver = false;
  RandomTable random;
  int32_t iVal1;
  int32_t iVal2;
  const jproto::RoomInfoNotify& roomInfo;
  int32_t nextRedFrame = -1;

 private:
  void RedLight();
};
