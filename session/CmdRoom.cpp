/*
 * Shows a waiting view tied to the next received packet, then sends the lobby a join request with
 * the player's name.
 */
#include "session/CmdRoom.h"

#include "engine/scene/Time.h"
#include "net/CmdCommon.h"
#include "net/wire/proto/RoomDataType.pb.h"
#include "session/RoomMgr.h"
#include "session/StringTable.h"
#include "ui/CmdUI.h"

void CmdRoom::JoinRoom(const std::string& playerName) {
  // The waiting view says how long it has been and how a room forms.
  auto wait = std::make_shared<WaitData>();
  wait->WaittingForMsg(PKT_EVENT::RECV_PKT);
  const float since = Time::realtimeSinceStartup();
  // The start time is held by value, since the label may run after this function returns; 3.9
  // seconds shows as 3.
  wait->label = [since] {
    return StringTable::Format("RoomWaiting", static_cast<int>(Time::realtimeSinceStartup() - since));
  };
  wait->Show();
  RoomMgr::instance().OnJoinRequest();
  jproto::JoinRoomRequest request;
  request.set_name(playerName);
  CmdCommon::SendPkt(PKT_TYPE::JoinRoomRquest, request);
}
