#pragma once
// The room chat's quick messages.
#include "bus/MgrBase.h"

class ChatMgr : public MgrBase<ChatMgr> {
 private:
  friend class MgrBase<ChatMgr>;
  ChatMgr() = default;
};
