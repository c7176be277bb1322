#pragma once
// The room chat's quick messages, kept in the settings under "msg0" ... "msg3", and the
// relay of every chat packet from the lobby onto the bus as ChatEvent::CHAT_NOTIFY. Main
// thread only.
#include <string>
#include <vector>

#include "bus/MgrBase.h"
#include "net/wire/proto/chatDataType.pb.h"

class ChatMgr : public MgrBase<ChatMgr> {
 public:
  static constexpr int kQuickCount = 4;

  // Four entries after Init, each possibly empty.
  std::vector<std::string> quickMsgList;


  // Reads the quick messages and listens for the lobby's chat packets.
  void Init() override;
  // Reads the four quick messages from the settings again (empty when absent).
  void LoadQuickMsgs();
  void OnChatNotify(const jproto::ChatNotify& notify);

  // The settings key of quick message i: "msg" and the digit.
  static std::string QuickKey(int i) { return "msg" + std::to_string(i); }

 private:
  bool listening = false;
  friend class MgrBase<ChatMgr>;
  ChatMgr() = default;
};
