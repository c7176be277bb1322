#include "session/CmdRoom.h"

#include "net/CmdCommon.h"
#include "net/wire/proto/RoomDataType.pb.h"
#include "session/RoomMgr.h"
#include "ui/CmdUI.h"

void CmdRoom::JoinRoom(const std::string& playerName) {
  CmdUI::WaittingForRecvPkt();
  RoomMgr::instance().OnJoinRequest();
  jproto::JoinRoomRequest request;
  request.set_name(playerName);
  CmdCommon::SendPkt(PKT_TYPE::JoinRoomRquest, request);
}
