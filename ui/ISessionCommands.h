#pragma once
// The commands that views send to the session (the lobby's, the version check, the ping
// probe, the player's settings), in place of the session's Cmd* classes, checker and
// settings: the session layer implements it (session/SessionCommands) and installs it when
// the application root is first made; commands answer by opening views through CmdUI and
// UIMgr, so the commands and the views meet only there and here. Main thread only.
#include <functional>
#include <string>

class Object;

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
  // Checks that this client is current before a login; `onCurrent` runs at a later frame
  // only if it is. The check lives on `host` and ends with it.
  virtual void CheckVersion(Object& host, std::function<void()> onCurrent) = 0;
  // One round trip to the lobby's echo once its address is known; `onMainThread` runs on the
  // main thread with the time in milliseconds or -1, or not at all (no address yet, or the
  // probe failed).
  virtual void PingLobby(std::function<void(float ms)> onMainThread) = 0;
  // The player's settings (the settings view, the language switch): the value of a setting
  // as text, and a change that is saved at once and applied; false for a bad value.
  virtual std::string SettingValue(const std::string& name) = 0;
  virtual bool ChangeSetting(const std::string& name, const std::string& value) = 0;

 protected:
  ~ISessionCommands() = default;
};
