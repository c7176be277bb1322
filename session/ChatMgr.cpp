#include "session/ChatMgr.h"

#include "bus/JMsg.h"
#include "engine/platform/Settings.h"
#include "session/StringTable.h"

void ChatMgr::Init() {
  LoadQuickMsgs();
  IQuickMsgs::Install(this);
  if (!listening) {
    JMsg::instance().ListenMsg(PKT_TYPE::ChatNotify, this, &ChatMgr::OnChatNotify);
    listening = true;
  }
}

void ChatMgr::LoadQuickMsgs() {
  quickMsgList.clear();
  // A profile that never saved its quick messages gets the string table's, so that the
  // gesture sends something from the start; a message saved empty stays empty.
  Settings& settings = Settings::instance();
  for (int i = 0; i < kQuickCount; ++i) {
    const std::string key = QuickKey(i);
    quickMsgList.push_back(settings.HasKey(key) ? settings.GetString(key)
                                                : StringTable::Get("QuickMsg" + std::to_string(i)));
  }
}

void ChatMgr::Set(size_t i, const std::string& msg) {
  if (quickMsgList.size() < kQuickCount) quickMsgList.resize(kQuickCount);
  if (i >= quickMsgList.size()) return;
  quickMsgList[i] = msg;
  Settings::instance().SetString(QuickKey(static_cast<int>(i)), msg);
}

void ChatMgr::OnChatNotify(const jproto::ChatNotify& notify) {
  JMsg::instance().SendMsg(ChatEvent::CHAT_NOTIFY, notify);
}
