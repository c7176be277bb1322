#include "ui/UIMain.h"

#include "base/Log.h"
#include "bus/JMsg.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "session/CmdRoom.h"
#include "session/UserMgr.h"
#include "ui/UIMgr.h"
#include "ui/ViewParts.h"

BP_REGISTER_COMPONENT(UIMain);

void UIMain::OnAwake() {
  txName = ViewParts::Find<Text>(object(), "txName");
  txPt = ViewParts::Find<Text>(object(), "txPt");
  rule = object()->FindDeep("Rule");
  if (Button* b = ViewParts::Find<Button>(object(), "btnJoin")) b->onClick.AddListener([this] { Join(); });
  if (Button* b = ViewParts::Find<Button>(object(), "btnChatSetting")) b->onClick.AddListener([this] { ChatQuickSetting(); });
  if (Button* b = ViewParts::Find<Button>(object(), "btnHelp")) b->onClick.AddListener([this] { Help(); });
  if (rule) {
    if (Object* close = rule->FindDeep("btnRuleClose")) {
      if (Button* b = close->GetComponent<Button>()) b->onClick.AddListener([this] { rule->SetActive(false); });
    }
  }
  if (UserMgr::instance().userSelf) OnUserUpt(*UserMgr::instance().userSelf);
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
  const User* self = UserMgr::instance().userSelf.get();
  if (!self) return;
  if (txName) txName->text = self->name;
  if (txPt) txPt->text = std::to_string(self->score) + "pt";
}

void UIMain::Join() {
  const User* self = UserMgr::instance().userSelf.get();
  if (!self) {
    Log::Err("join: {0}", "nobody is logged in");
    return;
  }
  CmdRoom::JoinRoom(self->name);
}

void UIMain::ChatQuickSetting() {
  // The quick-message editor's view; its resource logs its absence itself.
  UIMgr::instance().CreateUI("UIMsgSetting");
}

void UIMain::Help() {
  if (rule) rule->SetActive(true);
}
