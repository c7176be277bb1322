#pragma once
// Keeps the two attack records in use for the life of the process.
#include <map>
#include <memory>

#include "players/AtkData.h"
#include "bus/MgrBase.h"

class AtkDataMgr : public MgrBase<AtkDataMgr> {
 public:
  // The record held under the type; for a type not held, a fresh normal record that is not kept.
  std::shared_ptr<ATK_DATA> GetData(ATK_TYPE atkType);

  std::map<ATK_TYPE, std::shared_ptr<ATK_DATA>> dataDict;

 private:
  friend class MgrBase<AtkDataMgr>;
  AtkDataMgr();
};
