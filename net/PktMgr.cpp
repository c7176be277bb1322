/*
 * Binds each notification's packet type to the protobuf message that decodes it, through the
 * header's RegPktHandler.
 */
#include "net/PktMgr.h"

#include "net/wire/proto/BattleDataType.pb.h"
#include "net/wire/proto/HeartDataType.pb.h"
#include "net/wire/proto/LoginDataType.pb.h"
#include "net/wire/proto/RoomDataType.pb.h"
#include "net/wire/proto/UserDataType.pb.h"
#include "net/wire/proto/chatDataType.pb.h"

// Each pair must match what the server encodes under that type: protobuf can parse another
// message's bytes without failing, so a wrong pair may announce odd fields instead of throwing.
void PktMgr::Init() {
  RegPktHandler<jproto::BattleEndNotify>(PKT_TYPE::BattleEndNotify);
  RegPktHandler<jproto::ChatNotify>(PKT_TYPE::ChatNotify);
  RegPktHandler<jproto::HeartNotify>(PKT_TYPE::HeratNotify);
  RegPktHandler<jproto::JoinRoomNotify>(PKT_TYPE::JoinRoomNotify);
  RegPktHandler<jproto::KickOutNotify>(PKT_TYPE::KickOutNotify);
  RegPktHandler<jproto::LoginResultNotify>(PKT_TYPE::LoginResultNotify);
  RegPktHandler<jproto::OutOfSyncNotify>(PKT_TYPE::OutOfSyncNotify);
  RegPktHandler<jproto::RoomInfoNotify>(PKT_TYPE::RoomInfoNotify);
  RegPktHandler<jproto::UserDataNotify>(PKT_TYPE::UserDataNotify);
}
