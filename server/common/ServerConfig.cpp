/*
 * Keeps the settings twice, as a JSON tree and as typed fields derived from it. The defaults tree,
 * built from the settings table, doubles as the schema by which Merge refuses unknown keys and
 * wrong kinds. ParseCommandLine overlays the file, then the bind options, then each --set, so the
 * later wins, and ends with Resolve, which checks the values, fills the fields and works out the
 * derived ones. Apply and Set change only the tree, so the fields stay as they were until Resolve
 * runs.
 */
#include "server/common/ServerConfig.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include <asio/ip/address.hpp>
#include <fmt/format.h>

#include "base/FileReader.h"
#include "net/wire/WireDefaults.h"

namespace {

using nlohmann::json;

// Integers are asked for before numbers, since is_number is true for them as well.
const char* KindName(const json& v) {
  if (v.is_boolean()) return "a boolean";
  if (v.is_number_integer()) return "an integer";
  if (v.is_number()) return "a number";
  if (v.is_string()) return "a text";
  if (v.is_array()) return "a list";
  if (v.is_object()) return "an object";
  return "null";
}

// `a` is the default and sets the kind. An integer setting refuses 5.0, which JSON reads as a
// fraction; a default that is itself a fraction or null matches nothing.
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
      // A value that is not an object is refused by the inner call, whose prefix then names the
      // setting.
      if (!Merge(dst[it.key()], it.value(), want, key, error)) return false;
      continue;
    }
    if (!SameKind(want, it.value())) {
      error = fmt::format("setting {}: expected {}, got {}", key, KindName(want), KindName(it.value()));
      return false;
    }
    // A list replaces the earlier list whole. Its entries are not looked at here, only when Reader
    // reads them.
    dst[it.key()] = it.value();
  }
  return true;
}

// The kinds of range a row of the settings table names.
struct Range {
  constexpr Range(int64_t lo, int64_t hi) : lo(lo), hi(hi) {}
  int64_t lo, hi;
};
// An empty tag: its type alone picks the Read overload that accepts every text.
struct AnyText {};
struct OneOf {
  template <class... Names>
  explicit OneOf(Names... names) : allowed{names...} {}
  // Holds the pointers as given, so the names must outlive this object, as string literals do.
  std::vector<const char*> allowed;
};
// A non-empty list of level numbers.
struct Levels {
  constexpr Levels(int64_t lo, int64_t hi) : lo(lo), hi(hi) {}
  int64_t lo, hi;
};

// Reads typed values out of the tree and keeps the first failure: once ok_ is false, later reads
// do nothing. So a long run of reads needs one check at its end, and the error names the first bad
// setting. The tree and the error text are held by reference and must outlive the reader.
class Reader {
 public:
  Reader(const json& tree, std::string& error) : tree_(tree), error_(error) {}

  // Walks "relay.threads" as tree["relay"]["threads"]. The const operator[] needs each key to
  // exist; it does, because BuildDefaults puts a key for the same table rows that are read, and
  // Merge never removes one.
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
    // Both bounds are allowed values. The check is made in 64 bits, before Num narrows the value.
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
    // On failure `out` keeps its old value. The cast loses nothing as long as the row's range fits
    // T.
    if (Int(key, lo, hi, v)) out = static_cast<T>(v);
  }
  void Text(const std::string& key, std::string& out) {
    if (ok_) out = At(key).get<std::string>();
  }
  template <class T>
  void Read(const std::string& key, Range range, T& out) {
    Num(key, range.lo, range.hi, out);
  }
  void Read(const std::string& key, AnyText, std::string& out) { Text(key, out); }
  void Read(const std::string& key, const OneOf& choices, std::string& out) {
    if (!ok_) return;
    const auto& allowed = choices.allowed;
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
  void Read(const std::string& key, Levels range, std::vector<int>& out) {
    if (!ok_) return;
    // The constructor has already resolved once, so without this a second Resolve would append to
    // the defaults.
    out.clear();
    for (const auto& s : At(key)) {
      // The kind is tested first, since get on a text entry would throw.
      if (!s.is_number_integer() || s.get<int64_t>() < range.lo || s.get<int64_t>() > range.hi) {
        Fail(fmt::format("setting {}: every entry must be a level number {}..{}", key, range.lo, range.hi));
        return;
      }
      out.push_back(s.get<int>());
    }
    if (out.empty()) Fail(fmt::format("setting {}: the list is empty", key));
  }
  void Fail(std::string msg) {
    // Keeps the first message; a later failure does not replace it.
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

// Puts `value` at the dotted `key` of `tree`.
void Put(json& tree, const std::string& key, const json& value) {
  // "relay.threads" becomes the pointer "/relay/threads"; assigning through it creates the objects
  // on the way.
  std::string pointer = "/" + key;
  for (char& c : pointer) c = c == '.' ? '/' : c;
  tree[json::json_pointer(pointer)] = value;
}

// Expands the table's rows into one Put each. Group rows take their value from a
// default-constructed struct. Top-level rows use the table's default directly: constructing a
// ServerConfig here would call Defaults again while it is still being built.
json BuildDefaults() {
  json tree = json::object();
#define BP_PUT_ROW(field, key, type, def, range) Put(tree, prefix + key, d.field);
#define BP_PUT_TOP(field, key, type, def, range) Put(tree, key, type(def));
#define BP_PUT_LISTEN(group)               \
  {                                        \
    const decltype(ServerConfig::group) d; \
    const std::string prefix = #group "."; \
    BP_LISTEN_SETTINGS(BP_PUT_ROW)         \
  }
#define BP_PUT_GROUP(Struct, member, groupKey, ROWS) \
  {                                                  \
    const Struct d;                                  \
    const std::string prefix = groupKey ".";         \
    ROWS(BP_PUT_ROW)                                 \
  }
  BP_SETTINGS_TOP(BP_PUT_TOP)
  BP_LISTEN_GROUPS(BP_PUT_LISTEN)
  BP_SETTING_GROUPS(BP_PUT_GROUP)
#undef BP_PUT_ROW
#undef BP_PUT_TOP
#undef BP_PUT_LISTEN
#undef BP_PUT_GROUP
  return tree;
}

}  // namespace

const nlohmann::json& ServerConfig::Defaults() {
  // Built on the first call, which the language makes safe across threads, and constant
  // afterwards.
  static const json defaults = BuildDefaults();
  return defaults;
}

namespace {
const json& Schema() { return ServerConfig::Defaults(); }
}  // namespace

// The tree starts as a full copy of the defaults, so a later overlay needs to name only what it
// changes. Resolving at once gives the typed fields their values even when no command line is
// parsed.
ServerConfig::ServerConfig() : tree_(Schema()) {
  std::string ignored;
  Resolve(ignored);
}

const char* ServerConfig::Usage() {
  return "usage: boxparty-server [--config FILE] [--data-dir DIR] [--bind ADDR] [--lan]\n"
         "                       [--set KEY=VALUE]... [--ready-file FILE] [--print-config] [--migrate]\n"
         "                       [--role all|front|shard] [--front HOST:PORT]\n"
         "       boxparty-server accounts copy --from ACCOUNTS.DB --to DSN [--password-file FILE]\n";
}

bool ServerConfig::Apply(const nlohmann::json& overlay, std::string& error) {
  // Merge can fail after writing some keys, so it works on a copy and a refused overlay leaves
  // tree_ untouched.
  json next = tree_;
  if (!Merge(next, overlay, Schema(), "", error)) return false;
  tree_ = std::move(next);
  return true;
}

bool ServerConfig::Set(const std::string& assignment, std::string& error) {
  // Splits at the first '=', so the value may hold more of them, as a keyword DSN does.
  auto eq = assignment.find('=');
  if (eq == std::string::npos || eq == 0) {
    error = fmt::format("--set {}: expected KEY=VALUE", assignment);
    return false;
  }
  std::string key = assignment.substr(0, eq);
  std::string text = assignment.substr(eq + 1);
  // Tried as JSON first: 5 is an integer, true a boolean, [1,2] a list. What does not parse is
  // taken as plain text, and so is an empty value. A text setting that should hold 5 therefore
  // needs JSON quotes around it, or Merge refuses the integer.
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
    // Takes the next argument and moves i past it, so the loop does not read it as an option. A
    // value that starts with dashes is taken as it stands.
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
      // Held back until the file is merged, so --set wins wherever it stands on the command line;
      // among several for one key, the last wins.
      sets.push_back(s);
    } else if (a == "--ready-file") {
      if (!value(readyFile)) return false;
    } else if (a == "--role") {
      if (!value(role)) return false;
      if (role != "all" && role != "front" && role != "shard") {
        error = fmt::format("--role {}: expected all, front or shard", role);
        return false;
      }
    } else if (a == "--front") {
      if (!value(front)) return false;
    } else if (a == "--migrate") {
      migrate = true;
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
    // A FIFO, a folder or a device is refused at once instead of blocking or filling memory.
    std::string text;
    std::string why;
    if (!FileReader::ReadAll(configFile, FileReader::kConfigLimit, text, why)) {
      error = fmt::format("cannot read {}: {}", configFile, why);
      return false;
    }
    json file = json::parse(text, nullptr, false);
    if (file.is_discarded()) {
      error = fmt::format("{} is not valid JSON", configFile);
      return false;
    }
    if (!Apply(file, error)) {
      error = fmt::format("{}: {}", configFile, error);
      return false;
    }
  }
  // The order gives the strength: --lan beats the file, --bind beats --lan, and a --set of bind
  // below beats both. The address itself is checked in Resolve.
  if (lan) tree_["bind"] = "0.0.0.0";
  if (!bindOption.empty()) tree_["bind"] = bindOption;
  for (const auto& s : sets) {
    if (!Set(s, error)) return false;
  }
  // Tested after the loop, because --role and --front may come in either order.
  if (role == "shard" && front.empty()) {
    error = "--role shard needs --front HOST:PORT";
    return false;
  }
  if (role != "shard" && !front.empty()) {
    error = "--front is for --role shard";
    return false;
  }
  return Resolve(error);
}

// Fills the fields by expanding the same rows as BuildDefaults, the kind of each range choosing
// the Read overload. It may run again after the tree changes. It stops at the first error, and
// fields read before that keep their new values, so a caller that gets false should not use the
// object.
bool ServerConfig::Resolve(std::string& error) {
  Reader r(tree_, error);
#define BP_READ_ROW(field, key, type, def, range) r.Read(prefix + key, range, into.field);
#define BP_READ_LISTEN(group)              \
  {                                        \
    auto& into = group;                    \
    const std::string prefix = #group "."; \
    BP_LISTEN_SETTINGS(BP_READ_ROW)        \
  }
#define BP_READ_GROUP(Struct, member, groupKey, ROWS) \
  {                                                   \
    auto& into = member;                              \
    const std::string prefix = groupKey ".";          \
    ROWS(BP_READ_ROW)                                 \
  }
  {
    // Top-level rows have no prefix and land in this object itself.
    auto& into = *this;
    const std::string prefix;
    BP_SETTINGS_TOP(BP_READ_ROW)
  }
  BP_LISTEN_GROUPS(BP_READ_LISTEN)
  BP_SETTING_GROUPS(BP_READ_GROUP)
#undef BP_READ_ROW
#undef BP_READ_LISTEN
#undef BP_READ_GROUP
  if (r.ok() && rooms.minPlayers > rooms.maxPlayers) r.Fail("setting rooms.min_players: above rooms.max_players");
  // Compared only while all reads succeeded; after a failure some fields hold older values. Equal
  // bounds pass.
  if (r.ok() && rooms.redLightMin > rooms.redLightMax) {
    r.Fail("setting rooms.red_light_min: above rooms.red_light_max");
  }
  if (!r.ok()) return false;

  // The address lines of /update are line-based: a line break in a value would add lines.
  for (const auto* v : {&http.clientVersion, &http.updateUrl, &http.svr}) {
    if (v->find_first_of("\r\n") != std::string::npos) {
      error = "settings http.client_version, http.update_url and http.svr hold no line breaks";
      return false;
    }
  }
  if (bind.empty()) {
    error = "setting bind: empty";
    return false;
  }
  asio::error_code ec;
  asio::ip::make_address(bind, ec);
  if (ec) {
    error = fmt::format("setting bind: \"{}\" is not an IP address", bind);
    return false;
  }
  // Each entry of relay.trusted_routers is an IP address or network (a name could change under
  // the shard).
  for (size_t at = 0; at < relay.trustedRouters.size();) {
    // The last item ends where the text does. An empty setting skips the loop and is accepted,
    // while an empty item before a comma fails as an address.
    size_t comma = relay.trustedRouters.find(',', at);
    if (comma == std::string::npos) comma = relay.trustedRouters.size();
    std::string item = relay.trustedRouters.substr(at, comma - at);
    item.erase(0, item.find_first_not_of(' '));
    item.erase(item.find_last_not_of(' ') + 1);
    std::string addr = item;
    // -1 means no slash was given and passes the check below.
    int prefix = -1;
    if (const size_t slash = item.find('/'); slash != std::string::npos) {
      addr = item.substr(0, slash);
      const std::string bits = item.substr(slash + 1);
      // 999 marks a prefix that is not a plain number and exceeds both limits, 32 and 128, so one
      // test refuses it. At most three digits reach stoi, which therefore cannot overflow.
      prefix = bits.empty() || bits.size() > 3 || bits.find_first_not_of("0123456789") != std::string::npos
                   ? 999
                   : std::stoi(bits);
    }
    asio::error_code bad;
    const auto a = asio::ip::make_address(addr, bad);
    if (bad || prefix > (a.is_v4() ? 32 : 128)) {
      error = fmt::format("setting relay.trusted_routers: \"{}\" is not an IP address or network", item);
      return false;
    }
    at = comma + 1;
  }
  // Copied after the checks above, so the relay gets an address that has parsed.
  relay.bind = bind;
  relay.firstRoomUid = rooms.firstUid;
  // hardware_concurrency may answer 0 when the count is unknown, which becomes 1 here; 16 cores
  // become 8.
  const int cores = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 8);
  // Only the field changes; the tree keeps its 0, so a later Resolve works it out afresh.
  if (relay.threads == 0) relay.threads = cores;
  if (router.threads == 0) router.threads = cores;
  // The environment is a fallback: a secret from the file or --set wins.
  if (control.secret.empty()) {
    if (const char* env = std::getenv("BOXPARTY_CONTROL_SECRET")) control.secret = env;
  }

  // The first one that is not empty wins: the --data-dir option, the setting, the XDG data folder,
  // the one under the home folder, then a folder relative to the working directory. An environment
  // variable set to nothing counts as unset.
  std::string dd = dataDirOption_;
  if (dd.empty()) dd = dataDirSetting;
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

// $1 puts back what stands before the password, so the rest stays readable: "password=abc host=db"
// becomes "password=*** host=db", and "://user:abc@db" becomes "://user:***@db". The patterns are
// static, so they are compiled once.
std::string ServerConfig::MaskedDsn(const std::string& dsn) {
  // password=... (bare or quoted) in a keyword string; user:password@ in a URI.
  static const std::regex keyword(R"((password\s*=\s*)('(\\.|[^'\\])*'|\S+))", std::regex::icase);
  static const std::regex uri(R"((://[^:/@]*:)[^@]*@)");
  return std::regex_replace(std::regex_replace(dsn, keyword, "$1***"), uri, "$1***@");
}

// Works on a copy of the tree, so the masks and resolved values shown here never reach the
// settings in use.
std::string ServerConfig::Dump() const {
  json out = tree_;
  out["data_dir"] = dataDir;
  out["relay"]["threads"] = relay.threads;  // 0 shown as what it became
  out["router"]["threads"] = router.threads;
  // The control secret is never shown: only whether one is set.
  if (!out["control"]["secret"].get<std::string>().empty()) out["control"]["secret"] = "(set)";
  out["accounts"]["dsn"] = MaskedDsn(accounts.dsn);
  return out.dump(2);
}
