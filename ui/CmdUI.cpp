#include "ui/CmdUI.h"

#include "base/Log.h"
#include "engine/platform/Browser.h"
#include "session/ConfigSettings.h"
#include "ui/UIMgr.h"
#include "ui/UIMsgbox.h"

UIMsgbox* CmdUI::ShowMsgbox(const std::string& msg, std::function<void()> okCallback) {
  UIMsgbox* box = UIMgr::instance().OpenUI<UIMsgbox>();
  if (box) box->Set(msg, std::move(okCallback), nullptr, "");
  return box;
}

namespace {
void Open(std::string_view what, const std::string& url) {
  Browser* browser = Browser::Shared();
  if (!browser) {
    Log::Err("{0}: {1}", what, "no browser");
    return;
  }
  browser->OpenURL(url);
}
}  // namespace

void CmdUI::OpenWebPage(std::string_view what) { Open(what, ConfigSettings::WEB_URL); }

void CmdUI::OpenPayPage(std::string_view what) { Open(what, ConfigSettings::PAY); }
