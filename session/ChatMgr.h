#pragma once
// The room chat's quick messages, kept in the settings under "msg0" ... "msg3", and the
// relay of every chat packet from the lobby onto the bus as ChatEvent::CHAT_NOTIFY. The chat
// views reach the quick messages through IQuickMsgs, which Init installs. Main thread only.
#include <string>
#include <vector>

#include "bus/MgrBase.h"
#include "net/wire/proto/chatDataType.pb.h"
#include "ui/IQuickMsgs.h"

class ChatMgr : public MgrBase<ChatMgr>, public IQuickMsgs {
 public:
  static constexpr int kQuickCount = IQuickMsgs::kCount;

  // Four entries after Init, each possibly empty.
  std::vector<std::string> quickMsgList;

  // Reads the quick messages, installs them for the views and listens for the lobby's chat
  // packets.
  void Init() override;
  const std::vector<std::string>& List() const override { return quickMsgList; }
  void Set(size_t i, const std::string& msg) override;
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
