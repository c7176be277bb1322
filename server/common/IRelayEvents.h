#pragma once
// The relay's reports to the lobby. The relay posts every call to the lobby context; the
// lobby implements them.
#include <cstdint>

#include "net/wire/proto/BattleDataType.pb.h"
#include "net/wire/proto/RoomDataType.pb.h"

class IRelayEvents {
 public:
  virtual ~IRelayEvents() = default;
  virtual void OnSlotAdmitted(uint32_t roomUid, int32_t slot) = 0;
  // An admitted slot's connection closed while its room was live.
  virtual void OnSlotLost(const jproto::BattleLostConnOperate& op) = 0;
  // The room ended without results: nobody joined within the admission time, or its clock ran
  // with no live connection for too long. The relay has closed and forgotten it already.
  virtual void OnRelayTimeOut(const jproto::RelayTimeOutOperate& op) = 0;
};
