/*
 * Keeps no state: the calls go straight to the UI manager and the settings. A null box is returned
 * unfilled, so callers must check it.
 */
#include "ui/CmdUI.h"

#include "session/ConfigSettings.h"
#include "ui/UIMgr.h"
#include "ui/UIMsgbox.h"

UIMsgbox* CmdUI::ShowMsgbox(const std::string& msg, std::function<void()> okCallback) {
  UIMsgbox* box = UIMgr::instance().OpenUI<UIMsgbox>();
  if (box) box->Set(msg, std::move(okCallback), nullptr, "");
  return box;
}

std::string CmdUI::WebUrl() { return ConfigSettings::WEB_URL; }

std::string CmdUI::PayUrl() { return ConfigSettings::PAY; }
