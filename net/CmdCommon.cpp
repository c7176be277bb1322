#include "net/CmdCommon.h"

void CmdCommon::ListenPkt(PKT_TYPE type, void (*fn)(const JMsg::Bytes&)) {
  JMsg::instance().ListenPktMsg(type, fn);
}

void CmdCommon::ListenPkt(PKT_TYPE type, MsgToken token, JMsg::PktCallback f) {
  JMsg::instance().ListenPktMsg(type, token, std::move(f));
}
