/*
 * Shows the logged-in user's name and points and leads on to the other parts of the main menu. The
 * labels are filled in OnAwake and again at each UserEvent::UPDATE, both times through OnUserUpt.
 * Joining is handed to ISessionCommands, the settings, key bindings and quick-message views are
 * opened through UIMgr, and the rules are a child panel that is merely activated.
 */
#include "ui/UIMain.h"

#include "base/Log.h"
#include "bus/JMsg.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "ui/CmdUI.h"  // the string table, as views reach it
#include "ui/IPlayerRecords.h"
#include "ui/ISessionCommands.h"
#include "ui/UIBindings.h"
#include "ui/UIMgr.h"
#include "ui/UIMsgSetting.h"
#include "ui/UISettings.h"
#include "ui/ViewParts.h"

void UIMain::OnAwake() {
  txName = ViewParts::Find<Text>(object(), "txName");
  txPt = ViewParts::Find<Text>(object(), "txPt");
  rule = object()->FindDeep("Rule");
  if (Button* b = ViewParts::Find<Button>(object(), "btnJoin")) b->onClick.AddListener([this] { Join(); });
  if (Button* b = ViewParts::Find<Button>(object(), "btnChatSetting"))
    b->onClick.AddListener([this] { ChatQuickSetting(); });
  if (Button* b = ViewParts::Find<Button>(object(), "btnSettings"))
    b->onClick.AddListener([] { UIMgr::instance().OpenUI<UISettings>(); });
  if (Button* b = ViewParts::Find<Button>(object(), "btnHelp")) b->onClick.AddListener([this] { Help(); });
  if (Button* b = ViewParts::Find<Button>(object(), "btnControls")) {
    // The table text replaces whatever label the resource carries.
    if (auto* label = b->object()->GetComponentInChildren<Text>()) label->text = StringTable::Get("BtnControls");
    b->onClick.AddListener([] { UIMgr::instance().OpenUI<UIBindings>(); });
  }
  // The record may already exist when the view opens, and no update need follow, so the labels are
  // filled at once.
  if (const User* self = IPlayerRecords::Self()) OnUserUpt(*self);
  JMsg::instance().ListenMsg(UserEvent::UPDATE, this, &UIMain::OnUserUpt);
  listening = true;
}

void UIMain::OnDestroy() {
  if (listening) {
    JMsg::instance().RemoveMsg(UserEvent::UPDATE, this, &UIMain::OnUserUpt);
    listening = false;
  }
  UIBase::OnDestroy();
}

void UIMain::OnUserUpt(const User&) {
  // The record is read afresh and the argument ignored, so an update about another user redraws
  // the same labels. A score of 120 shows as "120pt"; with no record the old text stays.
  const User* self = IPlayerRecords::Self();
  if (!self) return;
  if (txName) txName->text = self->name;
  if (txPt) txPt->text = std::to_string(self->score) + "pt";
}

void UIMain::Join() {
  const User* self = IPlayerRecords::Self();
  if (!self) {
    Log::Err("join: {0}", "nobody is logged in");
    return;
  }
  ISessionCommands::Get().JoinRoom(self->name);
}

void UIMain::ChatQuickSetting() { UIMgr::instance().OpenUI<UIMsgSetting>(); }

void UIMain::Help() {
  if (rule) rule->SetActive(true);
}
