/*
 * Routes the views' commands to the installed object, or to a static fallback, so Get's result is
 * usable at any time without a null check.
 */
#include "ui/ISessionCommands.h"

#include "base/Log.h"

namespace {
// Stands in until the session installs its commands: nothing is sent, one line says so.
class NoSession : public ISessionCommands {
 public:
  void JoinRoom(const std::string&) override { Dropped("JoinRoom"); }
  void SendRoomMsg(const std::string&) override { Dropped("SendRoomMsg"); }
  void Login(const std::string&, const std::string&) override { Dropped("Login"); }
  void SendReport(const std::string&) override { Dropped("SendReport"); }
  // Reading a setting sends nothing, so the empty answer is not logged.
  std::string SettingValue(const std::string&) override { return {}; }
  bool ChangeSetting(const std::string&, const std::string&) override {
    Dropped("ChangeSetting");
    return false;
  }

 private:
  static void Dropped(const char* command) { Log::Err("{0}: no session to send it", command); }
};

NoSession noSession;
ISessionCommands* installed = nullptr;
}  // namespace

// Chosen on each call: a reference kept from before Install would still drop commands.
ISessionCommands& ISessionCommands::Get() { return installed ? *installed : noSession; }

void ISessionCommands::Install(ISessionCommands* commands) { installed = commands; }
