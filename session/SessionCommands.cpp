#include "session/SessionCommands.h"

#include "session/CmdChat.h"
#include "session/CmdLogin.h"
#include "session/CmdReport.h"
#include "session/CmdRoom.h"
#include "session/ConfigSettings.h"
#include "session/SavedSettings.h"

void SessionCommands::Install() {
  static SessionCommands commands;
  ISessionCommands::Install(&commands);
}

void SessionCommands::JoinRoom(const std::string& playerName) { CmdRoom::JoinRoom(playerName); }

void SessionCommands::SendRoomMsg(const std::string& msg) { CmdChat::SendRoomMsg(msg); }

void SessionCommands::Login(const std::string& user, const std::string& pwd) { CmdLogin::Login(user, pwd); }

void SessionCommands::SendReport(const std::string& reportText) { CmdReport::SendReport(reportText); }

std::string SessionCommands::SettingValue(const std::string& name) { return ConfigSettings::Get(name); }

bool SessionCommands::ChangeSetting(const std::string& name, const std::string& value) {
  return SavedSettings::Change(name, value);
}
