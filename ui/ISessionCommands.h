#pragma once
// The lobby commands that views send, in place of the session's Cmd* classes: the session
// layer implements it (session/SessionCommands) and installs it when the application root is
// first made; commands answer by opening views through CmdUI and UIMgr, so the commands and
// the views meet only there and here. Main thread only.
#include <string>

class ISessionCommands {
 public:
  // The installed commands; before any is installed, one that logs each command it drops.
  static ISessionCommands& Get();
  static void Install(ISessionCommands* commands);

  // Joins (or queues for) a room under `playerName`.
  virtual void JoinRoom(const std::string& playerName) = 0;
  // Says `msg` to the room.
  virtual void SendRoomMsg(const std::string& msg) = 0;
  // Logs in (a new name makes an account).
  virtual void Login(const std::string& user, const std::string& pwd) = 0;
  // Sends a player's report to the report address.
  virtual void SendReport(const std::string& reportText) = 0;
  // The player's settings (the settings view, the language switch): the value of a setting
  // as text, and a change that is saved at once and applied; false for a bad value.
  virtual std::string SettingValue(const std::string& name) = 0;
  virtual bool ChangeSetting(const std::string& name, const std::string& value) = 0;

 protected:
  ~ISessionCommands() = default;
};
