/*
 * Connects the three support buttons to their actions. The report goes through an input dialog to
 * the session commands, the web page through the platform's browser, and the donation button opens
 * its own view.
 */
#include "ui/UIReport.h"

#include "base/Log.h"
#include "engine/platform/Browser.h"
#include "engine/ui/Button.h"
#include "ui/CmdUI.h"
#include "ui/ISessionCommands.h"
#include "ui/UIInput.h"
#include "ui/UIMgr.h"
#include "ui/UISaiqian.h"
#include "ui/ViewParts.h"

void UIReport::OnAwake() {
  if (Button* b = ViewParts::Find<Button>(object(), "btnReport")) b->onClick.AddListener([this] { SendReport(); });
  if (Button* b = ViewParts::Find<Button>(object(), "btnWeb")) b->onClick.AddListener([this] { GoToWeb(); });
  if (Button* b = ViewParts::Find<Button>(object(), "btnSaiqian")) b->onClick.AddListener([this] { Saiqian(); });
}

void UIReport::SendReport() {
  UIInput* dialog = UIMgr::instance().OpenUI<UIInput>();
  // Without a dialog there is nothing to fill in, so no report is sent.
  if (!dialog) return;
  dialog->Set([](const std::string& text) { ISessionCommands::Get().SendReport(text); }, nullptr, "反馈");
}

void UIReport::GoToWeb() {
  Browser* browser = Browser::Shared();
  if (!browser) {
    Log::Err("web page: {0}", "no browser");
    return;
  }
  const std::string url = CmdUI::WebUrl();
  // The callback holds its own copy of the url, since it may run after this method has returned.
  browser->OpenURL(url, [url](bool opened) {
    if (!opened) CmdUI::ShowMsgboxByStringKey("BrowserFailed", nullptr, url);
  });
}

void UIReport::Saiqian() { UIMgr::instance().OpenUI<UISaiqian>(); }
