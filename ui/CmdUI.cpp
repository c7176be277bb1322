/*
 * Opens the message box through UIMgr and fills it, unless opening gave null.
 */
#include "ui/CmdUI.h"

#include "ui/UIMgr.h"
#include "ui/UIMsgbox.h"

UIMsgbox* CmdUI::ShowMsgbox(const std::string& msg, std::function<void()> okCallback) {
  UIMsgbox* box = UIMgr::instance().OpenUI<UIMsgbox>();
  if (box) box->Set(msg, std::move(okCallback), nullptr, "");
  return box;
}
