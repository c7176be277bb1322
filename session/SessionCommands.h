#pragma once
// The views' lobby commands (ISessionCommands) on the session's Cmd* classes. Installed once,
// when the application root is first made (GameMain::Init).
#include "ui/ISessionCommands.h"

class SessionCommands : public ISessionCommands {
 public:
  // Makes the one instance and installs it.
  static void Install();

  void JoinRoom(const std::string& playerName) override;
  void SendRoomMsg(const std::string& msg) override;
  void Login(const std::string& user, const std::string& pwd) override;
  void SendReport(const std::string& reportText) override;
  std::string SettingValue(const std::string& name) override;
  bool ChangeSetting(const std::string& name, const std::string& value) override;
};
