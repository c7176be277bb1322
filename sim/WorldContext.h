#pragma once
// What a world shares with the rest of the process: the bus its broadcasters and movers talk
// over, and the attack records its players and shooters hold. The game hands every match the
// process-wide ones; a replay, a verifier or a test hands a world a set of its own
// (FreshWorldContext), so that two worlds in one process share neither signals nor
// cool-downs. The world resets the attack records when it is created.
class AtkDataMgr;
class JMsg;

struct WorldContext {
  JMsg& bus;
  AtkDataMgr& atkData;

  // The process-wide bus and attack records.
  static WorldContext Process();
};
