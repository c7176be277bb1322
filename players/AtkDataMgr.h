#pragma once
// Keeps the two attack records in use. The game's set is the process-wide manager; a world
// that must not share cool-downs with another world in the same process keeps a set of its
// own (see sim/WorldContext.h).
#include <map>
#include <memory>

#include "bus/MgrBase.h"
#include "players/AtkData.h"

class AtkDataMgr : public MgrBase<AtkDataMgr> {
 public:
  // A set of its own, holding both records at their initial values.
  AtkDataMgr();

  // The record held under the type; for a type not held, a fresh normal record that is not kept.
  std::shared_ptr<ATK_DATA> GetData(ATK_TYPE atkType);
  // Puts both records back to their initial values, in place: every holder keeps sharing the
  // same record. A world does this when it is created, so that every client starts every
  // match with the same counters, whatever its previous match spent.
  void Reset();

  std::map<ATK_TYPE, std::shared_ptr<ATK_DATA>> dataDict;
};
