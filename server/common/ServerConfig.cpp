#include "server/common/ServerConfig.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <asio/ip/address.hpp>
#include <fmt/format.h>

#include "net/wire/WireDefaults.h"

namespace {

using nlohmann::json;

// The defaults name every key there is; a key not in here is refused. The four ports and the
// client version are filled in from WireDefaults (Schema), so they are written once.
constexpr const char* kDefaults = R"json({
  "bind": "127.0.0.1",
  "data_dir": "",
  "log": {"file": "", "level": "info"},
  "lobby": {"port": 0, "max_packet": 65536, "max_connections": 512, "max_per_address": 64,
            "heartbeat_seconds": 50, "idle_seconds": 180, "max_unsent_bytes": 1048576,
            "shutdown_flush_ms": 2000},
  "auth": {"strength": "interactive", "hash_threads": 2, "max_pending": 64, "max_failures": 5,
           "failure_window_seconds": 60, "lockout_seconds": 60},
  "rooms": {"max_players": 4, "min_players": 1, "fill_seconds": 5, "first_uid": 1,
            "stages": [0, 1, 2], "match_seconds": 120, "max_rooms": 64,
            "red_light_min": 20, "red_light_max": 30, "end_grace_frames": 150},
  "chat": {"max_bytes": 512, "sender_lines": 5, "sender_window_seconds": 10,
           "room_per_second": 2, "room_burst": 6},
  "relay": {"port": 0, "max_connections": 1024, "max_per_address": 64, "join_timeout_ms": 5000,
            "max_slots": 64, "refusals_per_minute": 20, "frames_per_second": 30,
            "start_after_first_admission_ms": 10000, "no_admission_end_ms": 30000,
            "no_live_connection_end_ms": 10000, "linger_seconds": 60,
            "max_bytes_per_second": 256, "max_unsent_bytes": 262144},
  "ping": {"port": 0, "max_connections": 64, "max_per_address": 64, "timeout_ms": 10000,
           "max_bytes": 64},
  "http": {"port": 0, "max_connections": 64, "max_per_address": 64, "client_version": "",
           "update_url": "", "svr": "", "head_timeout_ms": 10000, "max_head": 8192,
           "max_body": 16384, "reports_per_minute": 10, "max_report_file": 10485760}
})json";

const char* KindName(const json& v) {
  if (v.is_boolean()) return "a boolean";
  if (v.is_number_integer()) return "an integer";
  if (v.is_number()) return "a number";
  if (v.is_string()) return "a text";
  if (v.is_array()) return "a list";
  if (v.is_object()) return "an object";
  return "null";
}

bool SameKind(const json& a, const json& b) {
  if (a.is_number_integer()) return b.is_number_integer();
  if (a.is_string()) return b.is_string();
  if (a.is_array()) return b.is_array();
  if (a.is_object()) return b.is_object();
  if (a.is_boolean()) return b.is_boolean();
  return false;
}

// Overlays `src` on `dst`, checking each key against `schema` (the defaults).
bool Merge(json& dst, const json& src, const json& schema, const std::string& prefix, std::string& error) {
  if (!src.is_object()) {
    error = fmt::format("configuration{}: expected an object", prefix.empty() ? "" : " " + prefix);
    return false;
  }
  for (auto it = src.begin(); it != src.end(); ++it) {
    std::string key = prefix.empty() ? it.key() : prefix + "." + it.key();
    if (!schema.contains(it.key())) {
      error = fmt::format("unknown setting {}", key);
      return false;
    }
    const json& want = schema[it.key()];
    if (want.is_object()) {
      if (!Merge(dst[it.key()], it.value(), want, key, error)) return false;
      continue;
    }
    if (!SameKind(want, it.value())) {
      error = fmt::format("setting {}: expected {}, got {}", key, KindName(want), KindName(it.value()));
      return false;
    }
    dst[it.key()] = it.value();
  }
  return true;
}

const json& Schema() {
  static const json schema = [] {
    json s = json::parse(kDefaults);
    s["lobby"]["port"] = WireDefaults::kLobbyPort;
    s["relay"]["port"] = WireDefaults::kRelayPort;
    s["ping"]["port"] = WireDefaults::kPingPort;
    s["http"]["port"] = WireDefaults::kHttpPort;
    s["http"]["client_version"] = WireDefaults::kVersion;
    return s;
  }();
  return schema;
}

class Reader {
 public:
  Reader(const json& tree, std::string& error) : tree_(tree), error_(error) {}

  const json& At(const std::string& dotted) const {
    const json* node = &tree_;
    std::stringstream ss(dotted);
    std::string part;
    while (std::getline(ss, part, '.')) node = &(*node)[part];
    return *node;
  }
  bool Int(const std::string& key, int64_t lo, int64_t hi, int64_t& out) {
    if (!ok_) return false;
    int64_t v = At(key).get<int64_t>();
    if (v < lo || v > hi) {
      error_ = fmt::format("setting {}: {} is outside {}..{}", key, v, lo, hi);
      ok_ = false;
      return false;
    }
    out = v;
    return true;
  }
  template <class T>
  void Num(const std::string& key, int64_t lo, int64_t hi, T& out) {
    int64_t v = 0;
    if (Int(key, lo, hi, v)) out = static_cast<T>(v);
  }
  void Text(const std::string& key, std::string& out) {
    if (ok_) out = At(key).get<std::string>();
  }
  void OneOf(const std::string& key, std::initializer_list<const char*> allowed, std::string& out) {
    if (!ok_) return;
    std::string v = At(key).get<std::string>();
    for (const char* a : allowed) {
      if (v == a) {
        out = v;
        return;
      }
    }
    std::string list;
    for (const char* a : allowed) list += (list.empty() ? "" : ", ") + std::string(a);
    error_ = fmt::format("setting {}: \"{}\" is not one of {}", key, v, list);
    ok_ = false;
  }
  void Fail(std::string msg) {
    if (!ok_) return;
    error_ = std::move(msg);
    ok_ = false;
  }
  bool ok() const { return ok_; }

 private:
  const json& tree_;
  std::string& error_;
  bool ok_ = true;
};

constexpr int64_t kPortMax = 65535;
constexpr int64_t kBig = 1000000000;

}  // namespace

ServerConfig::ServerConfig() : tree_(Schema()) {
  std::string ignored;
  Resolve(ignored);
}

const char* ServerConfig::DefaultJson() {
  static const std::string text = Schema().dump(2);
  return text.c_str();
}

const char* ServerConfig::Usage() {
  return "usage: boxparty-server [--config FILE] [--data-dir DIR] [--bind ADDR] [--lan]\n"
         "                       [--set KEY=VALUE]... [--ready-file FILE] [--print-config]\n";
}

bool ServerConfig::Apply(const nlohmann::json& overlay, std::string& error) {
  json next = tree_;
  if (!Merge(next, overlay, Schema(), "", error)) return false;
  tree_ = std::move(next);
  return true;
}

bool ServerConfig::Set(const std::string& assignment, std::string& error) {
  auto eq = assignment.find('=');
  if (eq == std::string::npos || eq == 0) {
    error = fmt::format("--set {}: expected KEY=VALUE", assignment);
    return false;
  }
  std::string key = assignment.substr(0, eq);
  std::string text = assignment.substr(eq + 1);
  json value = json::parse(text, nullptr, false);
  if (value.is_discarded()) value = text;
  // Build {"a":{"b":value}} from "a.b".
  json overlay = value;
  std::vector<std::string> parts;
  std::stringstream ss(key);
  std::string part;
  while (std::getline(ss, part, '.')) parts.push_back(part);
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    if (it->empty()) {
      error = fmt::format("unknown setting {}", key);
      return false;
    }
    overlay = json{{*it, overlay}};
  }
  return Apply(overlay, error);
}

bool ServerConfig::ParseCommandLine(const std::vector<std::string>& args, std::string& error) {
  std::vector<std::string> sets;
  std::string configFile, bindOption;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        error = fmt::format("{} needs a value", a);
        return false;
      }
      out = args[++i];
      return true;
    };
    if (a == "--config") {
      if (!value(configFile)) return false;
    } else if (a == "--data-dir") {
      if (!value(dataDirOption_)) return false;
    } else if (a == "--bind") {
      if (!value(bindOption)) return false;
    } else if (a == "--lan") {
      lan = true;
    } else if (a == "--set") {
      std::string s;
      if (!value(s)) return false;
      sets.push_back(s);
    } else if (a == "--ready-file") {
      if (!value(readyFile)) return false;
    } else if (a == "--print-config") {
      printConfig = true;
    } else if (a == "--help" || a == "-h") {
      help = true;
    } else {
      error = fmt::format("unknown option {}", a);
      return false;
    }
  }
  if (!configFile.empty()) {
    std::ifstream in(configFile);
    if (!in) {
      error = fmt::format("cannot read {}", configFile);
      return false;
    }
    json file = json::parse(in, nullptr, false);
    if (file.is_discarded()) {
      error = fmt::format("{} is not valid JSON", configFile);
      return false;
    }
    if (!Apply(file, error)) {
      error = fmt::format("{}: {}", configFile, error);
      return false;
    }
  }
  if (lan) tree_["bind"] = "0.0.0.0";
  if (!bindOption.empty()) tree_["bind"] = bindOption;
  for (const auto& s : sets) {
    if (!Set(s, error)) return false;
  }
  return Resolve(error);
}

bool ServerConfig::Resolve(std::string& error) {
  Reader r(tree_, error);
  std::string bindText;
  r.Text("bind", bindText);
  r.Text("log.file", logFile);
  r.OneOf("log.level", {"debug", "info", "warn", "error"}, logLevel);

  r.Num("lobby.port", 0, kPortMax, lobby.port);
  r.Num("lobby.max_packet", 16, 16 * 1024 * 1024, lobby.maxPacket);
  r.Num("lobby.max_connections", 1, 1000000, lobby.maxConnections);
  r.Num("lobby.max_per_address", 1, 1000000, lobby.maxPerAddress);
  r.Num("lobby.heartbeat_seconds", 1, 3600, lobby.heartbeatSeconds);
  r.Num("lobby.idle_seconds", 1, 86400, lobby.idleSeconds);
  r.Num("lobby.max_unsent_bytes", 1024, kBig, lobby.maxUnsentBytes);
  r.Num("lobby.shutdown_flush_ms", 0, 2000, lobby.shutdownFlushMs);

  r.OneOf("auth.strength", {"interactive", "moderate", "min"}, auth.strength);
  r.Num("auth.hash_threads", 1, 64, auth.hashThreads);
  r.Num("auth.max_pending", 1, 100000, auth.maxPending);
  r.Num("auth.max_failures", 1, 1000, auth.maxFailures);
  r.Num("auth.failure_window_seconds", 1, 86400, auth.failureWindowSeconds);
  r.Num("auth.lockout_seconds", 0, 86400, auth.lockoutSeconds);

  r.Num("rooms.max_players", 1, 16, rooms.maxPlayers);
  r.Num("rooms.min_players", 1, 16, rooms.minPlayers);
  r.Num("rooms.fill_seconds", 0, 3600, rooms.fillSeconds);
  r.Num("rooms.first_uid", 1, 0xffffffffLL, rooms.firstUid);
  r.Num("rooms.match_seconds", 1, 3600, rooms.matchSeconds);
  r.Num("rooms.max_rooms", 1, 100000, rooms.maxRooms);
  r.Num("rooms.red_light_min", 1, 3600, rooms.redLightMin);
  r.Num("rooms.red_light_max", 1, 3600, rooms.redLightMax);
  r.Num("rooms.end_grace_frames", 0, 30 * 3600, rooms.endGraceFrames);
  if (r.ok()) {
    const json& stages = r.At("rooms.stages");
    rooms.stages.clear();
    for (const auto& s : stages) {
      if (!s.is_number_integer() || s.get<int64_t>() < 0 || s.get<int64_t>() > 1000000) {
        r.Fail("setting rooms.stages: every entry must be a level number 0..1000000");
        break;
      }
      rooms.stages.push_back(s.get<int>());
    }
    if (r.ok() && rooms.stages.empty()) r.Fail("setting rooms.stages: the list is empty");
    if (r.ok() && rooms.minPlayers > rooms.maxPlayers)
      r.Fail("setting rooms.min_players: above rooms.max_players");
    if (r.ok() && rooms.redLightMin > rooms.redLightMax)
      r.Fail("setting rooms.red_light_min: above rooms.red_light_max");
  }

  r.Num("chat.max_bytes", 1, 65536, chat.maxBytes);
  r.Num("chat.sender_lines", 1, 10000, chat.senderLines);
  r.Num("chat.sender_window_seconds", 1, 3600, chat.senderWindowSeconds);
  r.Num("chat.room_per_second", 1, 10000, chat.roomPerSecond);
  r.Num("chat.room_burst", 1, 10000, chat.roomBurst);

  r.Num("relay.port", 0, kPortMax, relay.port);
  r.Num("relay.max_connections", 1, 1000000, relay.maxConnections);
  r.Num("relay.max_per_address", 1, 1000000, relay.maxPerAddress);
  r.Num("relay.join_timeout_ms", 1, 600000, relay.joinTimeoutMs);
  r.Num("relay.max_slots", 1, 64, relay.maxSlots);
  r.Num("relay.refusals_per_minute", 1, 100000, relay.refusalsPerMinuteBar);
  r.Num("relay.frames_per_second", 1, 1000, relay.framesPerSecond);
  r.Num("relay.start_after_first_admission_ms", 0, 600000, relay.startAfterFirstAdmissionMs);
  r.Num("relay.no_admission_end_ms", 1, 3600000, relay.noAdmissionEndMs);
  r.Num("relay.no_live_connection_end_ms", 1, 3600000, relay.noLiveConnectionEndMs);
  r.Num("relay.linger_seconds", 0, 3600, relay.lingerSeconds);
  r.Num("relay.max_bytes_per_second", 1, 1000000, relay.maxBytesPerSecond);
  r.Num("relay.max_unsent_bytes", 1024, kBig, relay.maxUnsentBytes);

  r.Num("ping.port", 0, kPortMax, ping.port);
  r.Num("ping.max_connections", 1, 1000000, ping.maxConnections);
  r.Num("ping.max_per_address", 1, 1000000, ping.maxPerAddress);
  r.Num("ping.timeout_ms", 1, 600000, ping.timeoutMs);
  r.Num("ping.max_bytes", 1, 65536, ping.maxBytes);

  r.Num("http.port", 0, kPortMax, http.port);
  r.Num("http.max_connections", 1, 1000000, http.maxConnections);
  r.Num("http.max_per_address", 1, 1000000, http.maxPerAddress);
  r.Text("http.client_version", http.clientVersion);
  r.Text("http.update_url", http.updateUrl);
  r.Text("http.svr", http.svr);
  r.Num("http.head_timeout_ms", 1, 600000, http.headTimeoutMs);
  r.Num("http.max_head", 256, 1024 * 1024, http.maxHead);
  r.Num("http.max_body", 0, 16 * 1024 * 1024, http.maxBody);
  r.Num("http.reports_per_minute", 1, 100000, http.reportsPerMinute);
  r.Num("http.max_report_file", 0, int64_t{1} << 40, http.maxReportFile);
  if (!r.ok()) return false;

  // The address lines of /update are line-based: a line break in a value would add lines.
  for (const auto* v : {&http.clientVersion, &http.updateUrl, &http.svr}) {
    if (v->find_first_of("\r\n") != std::string::npos) {
      error = "settings http.client_version, http.update_url and http.svr hold no line breaks";
      return false;
    }
  }
  if (bindText.empty()) {
    error = "setting bind: empty";
    return false;
  }
  asio::error_code ec;
  asio::ip::make_address(bindText, ec);
  if (ec) {
    error = fmt::format("setting bind: \"{}\" is not an IP address", bindText);
    return false;
  }
  bind = bindText;
  relay.bind = bind;
  relay.firstRoomUid = rooms.firstUid;

  std::string dd = dataDirOption_;
  if (dd.empty()) dd = r.At("data_dir").get<std::string>();
  if (dd.empty()) {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (xdg && *xdg) dd = std::string(xdg) + "/boxparty-server";
    else if (home && *home) dd = std::string(home) + "/.local/share/boxparty-server";
    else dd = "boxparty-server";
  }
  dataDir = dd;
  return true;
}

std::string ServerConfig::Dump() const {
  json out = tree_;
  out["data_dir"] = dataDir;
  return out.dump(2);
}
