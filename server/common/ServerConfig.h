#pragma once
// The server's settings: an embedded default configuration, overridden by a JSON file, then
// by the command line. Every key the defaults do not name is refused, and so is a value of
// the wrong kind or outside its range, with one readable error.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "net/wire/WireDefaults.h"
#include "server/common/RelaySettings.h"

struct LobbySettings {
  uint16_t port = WireDefaults::kLobbyPort;
  int maxPacket = 64 * 1024;
  int maxConnections = 512;
  int maxPerAddress = 64;
  int heartbeatSeconds = 50;   // a logged-in connection written nothing for this long gets one
  int idleSeconds = 180;       // a connection that sent nothing for this long is closed
  size_t maxUnsentBytes = 1024 * 1024;
  int shutdownFlushMs = 2000;
};

struct AuthSettings {
  std::string strength = "interactive";  // "interactive", "moderate" or "min"
  int hashThreads = 2;
  int maxPending = 64;
  int maxFailures = 5;          // failures for one name within failureWindowSeconds ...
  int failureWindowSeconds = 60;
  int lockoutSeconds = 60;      // ... refuse that name without hashing for this long
};

struct RoomSettings {
  int maxPlayers = 4;
  int minPlayers = 1;
  int fillSeconds = 5;
  uint32_t firstUid = 1;
  std::vector<int> stages{0, 1, 2};
  int matchSeconds = 120;
  int maxRooms = 64;
  int redLightMin = 20;
  int redLightMax = 30;
  int endGraceFrames = 150;     // frames past the match length before the referee ends it anyway
};

struct ChatSettings {
  int maxBytes = 512;
  int senderLines = 5;          // lines per sender ...
  int senderWindowSeconds = 10; // ... within this window
  int roomPerSecond = 2;
  int roomBurst = 6;
};

struct PingSettings {
  uint16_t port = WireDefaults::kPingPort;
  int maxConnections = 64;
  int maxPerAddress = 64;
  int timeoutMs = 10000;
  int maxBytes = 64;
};

struct HttpSettings {
  uint16_t port = WireDefaults::kHttpPort;
  int maxConnections = 64;
  int maxPerAddress = 64;
  std::string clientVersion = WireDefaults::kVersion;
  std::string updateUrl;        // empty: this server's "/"
  std::string svr;              // empty: the local address the request arrived on
  int headTimeoutMs = 10000;
  int maxHead = 8 * 1024;
  int maxBody = 16 * 1024;
  int reportsPerMinute = 10;
  int64_t maxReportFile = 10 * 1024 * 1024;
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

  // The effective configuration as JSON (for --print-config).
  std::string Dump() const;
  static const char* DefaultJson();
  static const char* Usage();

  std::string bind = "127.0.0.1";
  bool lan = false;
  std::string dataDir;          // resolved: --data-dir, data_dir, $XDG_DATA_HOME or ~/.local/share
  std::string logFile;
  std::string logLevel = "info";
  std::string readyFile;
  bool printConfig = false;
  bool help = false;

  LobbySettings lobby;
  AuthSettings auth;
  RoomSettings rooms;
  ChatSettings chat;
  PingSettings ping;
  HttpSettings http;
  RelaySettings relay;

 private:
  nlohmann::json tree_;
  std::string dataDirOption_;
};
