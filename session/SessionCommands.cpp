/*
 * Carries the views' requests to the lobby command classes, the version checker and the settings.
 * Most calls pass straight through; the version check and the ping also take a callback, and the
 * ping brings its own back to the main thread before any view code runs.
 */
#include "session/SessionCommands.h"

#include "engine/scene/FrameLoop.h"
#include "engine/scene/Object.h"
#include "net/CmdCommon.h"
#include "session/CmdChat.h"
#include "session/CmdLogin.h"
#include "session/CmdReport.h"
#include "session/CmdRoom.h"
#include "session/ConfigSettings.h"
#include "session/GameMain.h"
#include "session/SavedSettings.h"
#include "session/VersionChecker.h"

void SessionCommands::Install() {
  static SessionCommands commands;
  ISessionCommands::Install(&commands);
}

void SessionCommands::JoinRoom(const std::string& playerName) { CmdRoom::JoinRoom(playerName); }

void SessionCommands::SendRoomMsg(const std::string& msg) { CmdChat::SendRoomMsg(msg); }

void SessionCommands::Login(const std::string& user, const std::string& pwd) { CmdLogin::Login(user, pwd); }

void SessionCommands::SendReport(const std::string& reportText) { CmdReport::SendReport(reportText); }

void SessionCommands::CheckVersion(Object& host, std::function<void()> onCurrent) {
  // An existing checker is used again, so repeated checks do not pile up components on the host.
  VersionChecker* checker = host.GetComponent<VersionChecker>();
  if (!checker) checker = host.AddComponent<VersionChecker>();
  checker->Check(std::move(onCurrent));
}

void SessionCommands::PingLobby(std::function<void(float ms)> onMainThread) {
  const std::string& addr = ConfigSettings::GAME_SVR_ADDR;
  // With no address no ping is sent and the callback never runs, so a caller must not wait for it.
  if (addr.empty()) return;
  // The result comes on the network context and goes on to the main thread.
  MainThreadPoster post;
  // The poster is chosen when the ping is asked for, so the network callback need not look up the
  // application root.
  if (GameMain* root = GameMain::current()) {
    post = root->Poster();
  } else {
    post = [](std::function<void()> fn) { FrameLoop::Post(std::move(fn)); };
  }
  // The closure owns the poster and the callback, since both must outlive this call.
  CmdCommon::Ping(addr, ConfigSettings::PING_PORT, [post, onMainThread = std::move(onMainThread)](float ms) {
    post([onMainThread, ms] { onMainThread(ms); });
  });
}

std::string SessionCommands::SettingValue(const std::string& name) { return ConfigSettings::Get(name); }

bool SessionCommands::ChangeSetting(const std::string& name, const std::string& value) {
  return SavedSettings::Change(name, value);
}
