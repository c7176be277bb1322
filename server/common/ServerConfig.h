#pragma once
// The server's settings: the defaults of the settings table (server/common/ServerSettingsTable.h),
// overridden by a JSON file, then by the command line. Every key the table does not name is
// refused, and so is a value of the wrong kind or outside its range, with one readable error.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/common/ListenSettings.h"
#include "server/common/RelaySettings.h"
#include "server/common/ServerSettingsTable.h"

struct LobbySettings : ListenSettings {
  LobbySettings() : ListenSettings(BP_LISTEN_DEFAULTS_lobby) {}
  BP_SETTINGS_LOBBY(BP_SETTING_FIELD)
};

struct AuthSettings {
  BP_SETTINGS_AUTH(BP_SETTING_FIELD)
};

struct RoomSettings {
  BP_SETTINGS_ROOMS(BP_SETTING_FIELD)
};

struct ChatSettings {
  BP_SETTINGS_CHAT(BP_SETTING_FIELD)
};

struct PingSettings : ListenSettings {
  PingSettings() : ListenSettings(BP_LISTEN_DEFAULTS_ping) {}
  BP_SETTINGS_PING(BP_SETTING_FIELD)
};

struct HttpSettings : ListenSettings {
  HttpSettings() : ListenSettings(BP_LISTEN_DEFAULTS_http) {}
  BP_SETTINGS_HTTP(BP_SETTING_FIELD)
};

struct ControlSettings : ListenSettings {
  ControlSettings() : ListenSettings(BP_LISTEN_DEFAULTS_control) {}
  BP_SETTINGS_CONTROL(BP_SETTING_FIELD)
};

struct RouterSettings {
  BP_SETTINGS_ROUTER(BP_SETTING_FIELD)
};

struct AccountsSettings {
  BP_SETTINGS_ACCOUNTS(BP_SETTING_FIELD)
};

class ServerConfig {
 public:
  ServerConfig();

  // The whole command line after the program name. False with `error` set for an unknown
  // option, an unreadable file, an unknown key or a bad value (the program exits 2).
  bool ParseCommandLine(const std::vector<std::string>& args, std::string& error);

  // Overlays a JSON object (nested by the dotted key names) on the current values.
  bool Apply(const nlohmann::json& overlay, std::string& error);
  // "key.name=value": the value read as JSON where it parses, else as text.
  bool Set(const std::string& assignment, std::string& error);
  // Reads the merged tree into the typed fields and checks every range.
  bool Resolve(std::string& error);

  // The effective configuration as JSON (for --print-config), a password in accounts.dsn masked.
  std::string Dump() const;
  // A connection string or URI with its password replaced by ***.
  static std::string MaskedDsn(const std::string& dsn);
  // Every key with its default, from the settings table.
  static const nlohmann::json& Defaults();
  static const char* Usage();

  BP_SETTINGS_TOP(BP_SETTING_FIELD)
  bool lan = false;
  std::string dataDir;  // resolved: --data-dir, data_dir, $XDG_DATA_HOME or ~/.local/share
  std::string readyFile;
  bool printConfig = false;
  // --role all|front|shard (all: lobby and relay in one process) and, for a shard, --front
  // HOST:PORT (its front's control port).
  std::string role = "all";
  std::string front;
  bool migrate = false;  // --migrate: bring the account database's schema up to date and exit
  bool help = false;

  LobbySettings lobby;
  AuthSettings auth;
  RoomSettings rooms;
  ChatSettings chat;
  PingSettings ping;
  HttpSettings http;
  RelaySettings relay;
  RouterSettings router;
  ControlSettings control;
  AccountsSettings accounts;

 private:
  nlohmann::json tree_;
  std::string dataDirOption_;
};
