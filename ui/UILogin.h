#pragma once
// The login view, placed in the login scene by its author (not opened through UIMgr). It
// shows the client version, and offers login, the registration hint and the test stage.
//
// Children found by name: nameInput, pwdInput, ipInput (text fields), btnLogin, btnReg,
// btnTest (buttons), version (label); objLoginView and objSelectSvrView (panels).
#include "ui/UIBase.h"

class Button;
class InputField;
class Text;

class UILogin : public UIBase {
 public:
  Object* objSelectSvrView = nullptr;
  Object* objLoginView = nullptr;
  InputField* nameInput = nullptr;
  InputField* pwdInput = nullptr;
  InputField* ipInput = nullptr;
  Text* version = nullptr;
  Button* btnLogin = nullptr;
  Button* btnReg = nullptr;
  Button* btnTest = nullptr;

  static constexpr const char* USER_NAME_KEY = "username";
  static constexpr const char* PWD_KEY = "pwd";

 private:
  bool listening = false;

  void OnAwake() override;
  // First frame: the remembered name and password fill the fields.
  void Start() override;
  void OnDestroy() override;

  // The login button: a wait for the login's outcome, then the login at once when the
  // lobby is connected, else the connection first (with the typed address, or looked up).
  void Conn();
  // Reads the fields, remembers the name (settings) and the password (keyring only), checks
  // the version, then sends the login. An empty name is refused with a box.
  void Login();
  // The lobby connection's outcome: success starts a login.
  void OnServerConn(bool isConn);

  // The registration hint (there is no separate registration, a new name makes an account)
  // with a word on the other buttons.
  void Reg();
  // The other language, at once and for the next runs.
  void SwitchLanguage();
  void ShowLanguageSwitch();
  // The test stage: a local match on the loopback relay.
  void Test();
};
