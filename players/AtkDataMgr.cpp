/*
 * Builds both records at construction; GetData looks them up with find because operator[] would
 * add a null pointer for an unknown type.
 */
#include "players/AtkDataMgr.h"

AtkDataMgr::AtkDataMgr() {
  dataDict[ATK_TYPE::normal] = std::make_shared<ATK_DATA_NORMAL>();
  dataDict[ATK_TYPE::ice] = std::make_shared<ATK_DATA_ICE>();
}

std::shared_ptr<ATK_DATA> AtkDataMgr::GetData(ATK_TYPE atkType) {
  auto it = dataDict.find(atkType);
  if (it == dataDict.end()) return std::make_shared<ATK_DATA_NORMAL>();
  return it->second;
}
