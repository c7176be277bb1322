/*
 * Takes the form's text through connection, version check and login request, and keeps the name
 * and password for the next run. Conn puts up a wait, then either calls Login directly or starts a
 * connection, whose result returns over the bus to OnServerConn and leads to the same Login. Login
 * reads the fields when it runs, so after a connection it sends what they hold by then. Start
 * fills the form from Settings and CredentialStore.
 */
#include "ui/UILogin.h"

#include "base/Log.h"
#include "bus/BusEvents.h"
#include "bus/JMsg.h"
#include "engine/platform/CredentialStore.h"
#include "engine/platform/Settings.h"
#include "engine/scene/Handle.h"
#include "engine/scene/SceneManager.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "net/CmdCommon.h"
#include "net/NetMgr.h"
#include "net/WaitData.h"
#include "net/wire/WireDefaults.h"
#include "net/wire/proto/LoginDataType.pb.h"
#include "ui/CmdUI.h"
#include "ui/FormKeys.h"
#include "ui/ISessionCommands.h"
#include "ui/UIMgr.h"
#include "ui/UIMsgbox.h"
#include "ui/ViewParts.h"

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
  if (version) version->text = std::string("v") + WireDefaults::kVersion;
  if (btnReg) btnReg->onClick.AddListener([this] { Reg(); });
  if (btnTest) btnTest->onClick.AddListener([this] { Test(); });
  if (btnLogin) btnLogin->onClick.AddListener([this] { Conn(); });
  // The language switch names the other language, in that language.
  if (Button* lang = ViewParts::Find<Button>(object(), "btnLanguage")) {
    lang->onClick.AddListener([this] { SwitchLanguage(); });
    ShowLanguageSwitch();
  }
  // Paired with RemoveMsg in OnDestroy, which needs the same event, object and method.
  JMsg::instance().ListenMsg(SOCKET_EVENT::CONNECT_RESULT, this, &UILogin::OnServerConn);
  listening = true;
  if (pwdInput) pwdInput->password = true;  // whatever the layout says
  FormKeys* keys = object()->AddComponent<FormKeys>();
  keys->fields = {nameInput, pwdInput, ipInput};
  keys->onEnter = [this] { Conn(); };
}

void UILogin::Start() {
  Settings& settings = Settings::instance();
  if (nameInput) nameInput->SetText(settings.GetString(USER_NAME_KEY));
  CredentialStore* store = CredentialStore::Shared();

  // A password that an older version left in the settings file: it fills the field, moves
  // into the keyring when there is one, and leaves the file in every case.
  std::string legacy = settings.GetString(PWD_KEY);
  // The return at the end of this branch skips the keyring read, since the field already has its
  // password.
  if (!legacy.empty()) {
    if (pwdInput) pwdInput->SetText(legacy);
    if (store) store->Store(PWD_KEY, legacy);
    settings.DeleteKey(PWD_KEY);
    if (!settings.Save()) Log::Err("login: the settings could not be saved; {0} stays in the file", PWD_KEY);
    return;
  }
  if (!store || !pwdInput) return;
  // Answered at a later frame; the player may have typed meanwhile, and that wins.
  Handle<UILogin> self(this);
  // The callback holds a Handle instead of this because the view may be destroyed before the
  // answer comes; get() is then null and the answer is dropped. An empty optional leaves the field
  // as it is.
  store->Load(PWD_KEY, [self](std::optional<std::string> secret) {
    UILogin* view = self.get();
    if (!view || !view->pwdInput || !secret) return;
    if (view->pwdInput->text().empty()) view->pwdInput->SetText(*secret);
  });
}

void UILogin::OnDestroy() {
  if (listening) {
    JMsg::instance().RemoveMsg(SOCKET_EVENT::CONNECT_RESULT, this, &UILogin::OnServerConn);
    listening = false;
  }
  UIBase::OnDestroy();
}

void UILogin::Conn() {
  auto wait = std::make_shared<WaitData>();
  // Any of these three messages is an outcome of the login. The wait must be up before Login runs,
  // because an empty name makes Login send LOGIN_FAIL at once.
  wait->WaittingForMsg(LOGIN_EVENT::LOGIN_FINISH)
      .WaittingForMsg(LOGIN_EVENT::LOGIN_FAIL)
      .WaittingForMsg<jproto::LoginResultNotify>(PKT_TYPE::LoginResultNotify);
  wait->Show();

  NetMgr* net = NetMgr::Current();
  // A retry on a live connection goes straight to the login, without connecting again.
  if (net && net->IsConnected()) {
    Login();
    return;
  }
  CmdCommon::Conn(ipInput ? ipInput->text() : std::string());
}

void UILogin::OnServerConn(bool isConn) {
  // Every successful connection result heard while this view lives starts a login, whoever asked
  // for the connection.
  if (isConn) Login();
}

void UILogin::Login() {
  std::string name = nameInput ? nameInput->text() : std::string();
  std::string pwd = pwdInput ? pwdInput->text() : std::string();
  // Nothing is stored or sent to the server for an empty name. LOGIN_FAIL is one of the messages
  // Conn's wait listens for.
  if (name.empty()) {
    CmdUI::ShowMsgboxByStringKey("UserIsNull", nullptr);
    JMsg::instance().SendMsg(LOGIN_EVENT::LOGIN_FAIL);
    return;
  }
  Settings& settings = Settings::instance();
  // Saved before the server answers, so a name whose login is refused is remembered too.
  settings.SetString(USER_NAME_KEY, name);
  if (!settings.Save()) Log::Err("login: the settings could not be saved");
  // The password only ever goes to the keyring; an empty one forgets the kept one.
  if (CredentialStore* store = CredentialStore::Shared()) {
    if (pwd.empty()) {
      store->Erase(PWD_KEY);
    } else {
      store->Store(PWD_KEY, pwd);
    }
  }
  // The login goes out only when CheckVersion runs this callback. Name and password are captured
  // by copy, so later typing does not change them and the callback does not touch this view.
  ISessionCommands::Get().CheckVersion(*object(), [name, pwd] {
    ISessionCommands::Get().Login(name, pwd);
    Log::Info("login user:{0}", name);
  });
}

void UILogin::Reg() {
  // The hint itself, then what the other buttons do.
  std::string help = CmdUI::Text("RegHelp") + "\n" + CmdUI::Text("RegHelpMore");
  // OpenUI returns null when the resource is missing, and the hint is then skipped. With no
  // callbacks the box only closes.
  if (UIMsgbox* box = UIMgr::instance().OpenUI<UIMsgbox>()) box->Set(help, nullptr, nullptr, CmdUI::Text("RegTitle"));
}

void UILogin::SwitchLanguage() {
  // "en" becomes "zh", and any other value, an empty one included, becomes "en".
  ISessionCommands::Get().ChangeSetting("LANGUAGE",
                                        ISessionCommands::Get().SettingValue("LANGUAGE") == "en" ? "zh" : "en");
  // Must follow the change, because the label is chosen from the setting's current value.
  ShowLanguageSwitch();
}

void UILogin::ShowLanguageSwitch() {
  // Looked up on each call, as the button has no member; a view without the button or its label is
  // left alone.
  Button* lang = ViewParts::Find<Button>(object(), "btnLanguage");
  Text* label = lang ? lang->object()->GetComponentInChildren<Text>() : nullptr;
  if (label)
    label->text = CmdUI::Text(ISessionCommands::Get().SettingValue("LANGUAGE") == "en" ? "Choice_zh" : "Choice_en");
}

void UILogin::Test() { SceneManager::LoadScene("StageTest"); }
