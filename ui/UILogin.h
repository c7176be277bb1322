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
  static constexpr const char* kRegText = "登录框直接写你想要的用户名密码即是注册";
  static constexpr const char* kRegTitle = "真是高级的注册";

  void OnAwake() override;

  // The registration hint: there is no separate registration, a new name makes an account.
  void Reg();
  // The test stage: a local match on the loopback relay.
  void Test();
};
