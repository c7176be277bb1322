/*
 * Loads the quick messages and forwards the lobby's chat packets to the bus unchanged.
 */
#include "session/ChatMgr.h"

#include "bus/JMsg.h"
#include "engine/platform/Settings.h"

void ChatMgr::Init() {
  LoadQuickMsgs();
  // A repeated Init reloads the messages but must not register the handler twice.
  if (!listening) {
    JMsg::instance().ListenMsg(PKT_TYPE::ChatNotify, this, &ChatMgr::OnChatNotify);
    listening = true;
  }
}

void ChatMgr::LoadQuickMsgs() {
  quickMsgList.clear();
  for (int i = 0; i < kQuickCount; ++i) quickMsgList.push_back(Settings::instance().GetString(QuickKey(i)));
}

void ChatMgr::OnChatNotify(const jproto::ChatNotify& notify) { JMsg::instance().SendMsg(ChatEvent::CHAT_NOTIFY, notify); }
