#include "session/CmdGame.h"

#include "base/Log.h"
#include "net/NetMgr.h"
#include "net/wire/proto/BattleDataType.pb.h"

void CmdGame::SendBattleEvent(BATTLE_EVENT battleEvent, int32_t iVal, int32_t playerIdx, int32_t timeIdx) {
  jproto::BattleEventReportRequest request;
  request.set_event(static_cast<jproto::BATTLE_EVENT>(battleEvent));
  request.set_playeridx(playerIdx);
  request.set_timeidx(timeIdx);
  request.set_eventival(iVal);
  NetMgr* net = NetMgr::Current();
  if (!net) {
    Log::Info("battle event dropped, no lobby:{0} {1} {2} {3}", static_cast<int>(battleEvent), playerIdx, timeIdx, iVal);
    return;
  }
  net->Send(PKT_TYPE::BattleEventReportRequest, request);
}
