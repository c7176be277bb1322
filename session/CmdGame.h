#pragma once
// Match commands.
#include <cstdint>

#include "bus/LobbyEnums.h"
#include "sim/WorldDigest.h"

class CmdGame {
 public:
  // Reports a battle event to the lobby. Note the argument order: the value comes second,
  // the frame counter last. Callable from any thread, the catch-up worker included; it
  // reads the root's lobby component without making a root, and drops the report (with a
  // line) when there is none.
  static void SendBattleEvent(BATTLE_EVENT battleEvent, int32_t iVal, int32_t playerIdx, int32_t timeIdx);
  // Reports the world's digest after frame `frameIdx` (WorldDigestReportRequest). Main
  // thread; dropped, with a line, when there is no lobby component.
  static void SendWorldDigest(uint32_t roomUid, int32_t frameIdx, const WorldDigest::Value& value);
};
