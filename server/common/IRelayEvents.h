#pragma once
// The relay's reports to the lobby, each a message it could send over a wire. The relay calls
// them on its own context; the lobby implements them on its own (app/RelayLobbyLink carries
// every call across).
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
  // The room's clock has sent frames: `framesSent` frames in all so far. Reported each time it
  // sends (at the frame rate), so the lobby's count is never behind a frame a client could
  // have seen when its report arrives.
  virtual void OnFramesSent(uint32_t roomUid, int32_t framesSent) = 0;
};
