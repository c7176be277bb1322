/*
 * Builds a world's context from the process-wide instances.
 */
#include "sim/WorldContext.h"

#include "bus/JMsg.h"
#include "players/AtkDataMgr.h"

// Only references are stored, so copies share both objects.
WorldContext WorldContext::Process() { return WorldContext{JMsg::instance(), AtkDataMgr::instance()}; }
