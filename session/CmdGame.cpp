/*
 * Packs a battle event or a world digest into a lobby request and sends it through the current
 * NetMgr, or logs and drops it when there is none. Nothing is queued for a later try.
 */
#include "session/CmdGame.h"

#include "base/Log.h"
#include "net/NetMgr.h"
#include "net/wire/proto/BattleDataType.pb.h"

void CmdGame::SendBattleEvent(BATTLE_EVENT battleEvent, int32_t iVal, int32_t playerIdx, int32_t timeIdx) {
  jproto::BattleEventReportRequest request;
  // The cast carries the number over unchanged, so both enums must agree value for value.
  request.set_event(static_cast<jproto::BATTLE_EVENT>(battleEvent));
  request.set_playeridx(playerIdx);
  request.set_timeidx(timeIdx);
  request.set_eventival(iVal);
  NetMgr* net = NetMgr::Current();
  if (!net) {
    Log::Info("battle event dropped, no lobby:{0} {1} {2} {3}", static_cast<int>(battleEvent), playerIdx, timeIdx,
              iVal);
    return;
  }
  net->Send(PKT_TYPE::BattleEventReportRequest, request);
}

void CmdGame::SendWorldDigest(uint32_t roomUid, int32_t frameIdx, const WorldDigest::Value& value) {
  jproto::WorldDigestReportRequest request;
  request.set_roomuid(roomUid);
  request.set_frameidx(frameIdx);
  request.set_digest(value.digest);
  // Sections are added in the order of value.sections, so position identifies them.
  for (uint64_t section : value.sections) request.add_sections(section);
  NetMgr* net = NetMgr::Current();
  if (!net) {
    Log::Info("world digest dropped, no lobby:{0} {1}", roomUid, frameIdx);
    return;
  }
  net->Send(PKT_TYPE::WorldDigestReportRequest, request);
}
