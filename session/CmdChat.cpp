/*
 * Wraps a chat text in a ChatRequest and passes it to CmdCommon::SendPkt; the two public calls
 * differ only in the chat type.
 */
#include "session/CmdChat.h"

#include "bus/PktType.h"
#include "net/CmdCommon.h"
#include "net/wire/proto/chatDataType.pb.h"

namespace {

void Send(jproto::CHAT_TYPE type, const std::string& msg) {
  jproto::ChatRequest req;
  req.set_chattype(type);
  req.set_msg(msg);
  CmdCommon::SendPkt(PKT_TYPE::ChatRequest, req);
}

}  // namespace

void CmdChat::SendRoomMsg(const std::string& msg) { Send(jproto::ROOM, msg); }
void CmdChat::SendWorldMsg(const std::string& msg) { Send(jproto::WORLD, msg); }
