#pragma once
// A bus and a set of attack records owned by one world's owner, for a world that must not
// share them with any other world in the process. It must outlive the world.
#include "bus/JMsg.h"
#include "players/AtkDataMgr.h"
#include "sim/WorldContext.h"

class FreshWorldContext {
 public:
  WorldContext context() { return WorldContext{bus, atkData}; }
  operator WorldContext() { return context(); }

  JMsg bus;
  AtkDataMgr atkData;
};
