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

void AtkDataMgr::Reset() {
  // The derived records only set values in their constructors: assigning the base part
  // copies every field.
  static_cast<ATK_DATA&>(*dataDict[ATK_TYPE::normal]) = ATK_DATA_NORMAL();
  static_cast<ATK_DATA&>(*dataDict[ATK_TYPE::ice]) = ATK_DATA_ICE();
}
