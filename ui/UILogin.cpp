#include "ui/UILogin.h"

#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/SceneManager.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "session/ConfigSettings.h"
#include "ui/UIMgr.h"
#include "ui/UIMsgbox.h"
#include "ui/ViewParts.h"

BP_REGISTER_COMPONENT(UILogin);

void UILogin::OnAwake() {
  objLoginView = object()->FindDeep("objLoginView");
  objSelectSvrView = object()->FindDeep("objSelectSvrView");
  nameInput = ViewParts::Find<InputField>(object(), "nameInput");
  pwdInput = ViewParts::Find<InputField>(object(), "pwdInput");
  ipInput = ViewParts::Find<InputField>(object(), "ipInput");
  version = ViewParts::Find<Text>(object(), "version");
  btnLogin = ViewParts::Find<Button>(object(), "btnLogin");
  btnReg = ViewParts::Find<Button>(object(), "btnReg");
  btnTest = ViewParts::Find<Button>(object(), "btnTest");

  if (objLoginView) objLoginView->SetActive(true);
  if (version) version->text = std::string("v") + ConfigSettings::VERSION;
  if (btnReg) btnReg->onClick.AddListener([this] { Reg(); });
  if (btnTest) btnTest->onClick.AddListener([this] { Test(); });
}

void UILogin::Reg() {
  if (UIMsgbox* box = UIMgr::instance().OpenUI<UIMsgbox>()) box->Set(kRegText, nullptr, nullptr, kRegTitle);
}

void UILogin::Test() { SceneManager::LoadScene("StageTest"); }
