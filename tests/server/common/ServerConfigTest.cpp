/*
 * Runs ServerConfig's command line parsing on argument lists and checks the settings or the error
 * that come out. Nearly every test goes through one helper that returns the config and, if asked,
 * the error text. Values come from defaults, then a JSON file, then single settings, and the tests
 * pin which one wins. The rest cover values worked out from the environment or the machine, and
 * the printed form, which must show resolved thread counts but no password.
 */
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "server/common/ServerConfig.h"

namespace {

// An empty errorOut means success. Without errorOut a failed parse goes unreported and the config
// comes back as far as it got, so such callers must check the values themselves.
ServerConfig Parse(const std::vector<std::string>& args, std::string* errorOut = nullptr) {
  ServerConfig c;
  std::string error;
  bool ok = c.ParseCommandLine(args, error);
  if (errorOut) *errorOut = ok ? "" : error;
  return c;
}

TEST(ServerConfigTest, DefaultsNeedNoFile) {
  std::string error;
  ServerConfig c = Parse({}, &error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(c.bind, "127.0.0.1");
  EXPECT_EQ(c.lobby.port, 6666);
  EXPECT_EQ(c.relay.port, 6671);
  EXPECT_EQ(c.ping.port, 6672);
  EXPECT_EQ(c.http.port, 6670);
  EXPECT_EQ(c.rooms.stages, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(c.auth.strength, "interactive");
  EXPECT_EQ(c.http.clientVersion, "0.0.4");
}

// [0,2] and 0 are valid JSON and become an array and a number. 0.0.5, min and the empty value are
// not, so they are kept as plain text without needing quotes.
TEST(ServerConfigTest, SetReadsJsonWhereItParsesElseText) {
  std::string error;
  ServerConfig c = Parse({"--set", "rooms.stages=[0,2]", "--set", "lobby.port=0", "--set", "http.client_version=0.0.5",
                          "--set", "http.svr=", "--set", "auth.strength=min"},
                         &error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(c.rooms.stages, (std::vector<int>{0, 2}));
  EXPECT_EQ(c.lobby.port, 0);
  EXPECT_EQ(c.http.clientVersion, "0.0.5");
  EXPECT_EQ(c.http.svr, "");
  EXPECT_EQ(c.auth.strength, "min");
}

TEST(ServerConfigTest, FileThenCommandLine) {
  std::string path = ::testing::TempDir() + "/server-config-test.json";
  {
    std::ofstream out(path);
    out << R"({"rooms": {"max_players": 2, "match_seconds": 8}, "lobby": {"port": 7000}})";
  }
  std::string error;
  // The port is 7000 in the file and 7001 here, and 7001 must win; the two room settings appear
  // only in the file and must survive.
  ServerConfig c = Parse({"--config", path, "--set", "lobby.port=7001", "--data-dir", "/tmp/x"}, &error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(c.rooms.maxPlayers, 2);
  EXPECT_EQ(c.rooms.matchSeconds, 8);
  EXPECT_EQ(c.lobby.port, 7001);
  EXPECT_EQ(c.dataDir, "/tmp/x");
  std::remove(path.c_str());
}

TEST(ServerConfigTest, LanBindsEveryInterfaceAndBindOverridesIt) {
  EXPECT_EQ(Parse({"--lan"}).bind, "0.0.0.0");
  EXPECT_EQ(Parse({"--lan", "--bind", "127.0.0.2"}).bind, "127.0.0.2");
  // The relay got no address of its own, so it must take over the general one.
  EXPECT_EQ(Parse({"--set", "bind=::1"}).relay.bind, "::1");
}

TEST(ServerConfigTest, BadInputIsOneClearError) {
  // errorHas is only a fragment of the message, so wording around it may change freely.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* errorHas;
  } cases[] = {
      {"unknown key", {"--set", "lobby.prot=1"}, "unknown setting lobby.prot"},
      {"unknown group", {"--set", "nope.x=1"}, "unknown setting nope"},
      {"text for a number", {"--set", "lobby.port=abc"}, "expected an integer"},
      {"number for a text", {"--set", "http.svr=12"}, "expected a text"},
      {"port too high", {"--set", "lobby.port=70000"}, "outside"},
      {"negative", {"--set", "rooms.max_players=-1"}, "outside"},
      {"too many players", {"--set", "rooms.max_players=17"}, "outside"},
      {"object for a value", {"--set", "lobby.port={}"}, "expected an integer"},
      {"value for a group", {"--set", "lobby=1"}, "expected an object"},
      {"no equals", {"--set", "lobby.port"}, "KEY=VALUE"},
      {"empty stages", {"--set", "rooms.stages=[]"}, "empty"},
      {"text stage", {"--set", "rooms.stages=[\"a\"]"}, "level number"},
      {"min above max", {"--set", "rooms.min_players=5"}, "above"},
      {"bad strength", {"--set", "auth.strength=weak"}, "not one of"},
      {"line break in svr", {"--set", "http.svr=a\nb"}, "line breaks"},
      {"bad bind", {"--bind", "not-an-ip"}, "not an IP address"},
      {"unknown option", {"--frobnicate"}, "unknown option"},
      {"missing value", {"--config"}, "needs a value"},
      {"missing file", {"--config", "/nonexistent/boxparty.json"}, "cannot read"},
  };
  for (const auto& c : cases) {
    std::string error;
    Parse(c.args, &error);
    // A wrongly accepted input leaves the error empty, where no fragment is found, so this one
    // check also catches missing refusals.
    EXPECT_NE(error.find(c.errorHas), std::string::npos) << c.name << ": " << error;
  }
}

TEST(ServerConfigTest, DataDirFollowsXdg) {
  const char* old = std::getenv("XDG_DATA_HOME");
  // Copied before setenv, which may invalidate the pointer getenv returned; afterwards the pointer
  // only tells whether the variable was set at all.
  std::string saved = old ? old : "";
  setenv("XDG_DATA_HOME", "/tmp/xdg-test", 1);
  // EXPECT rather than ASSERT matters here: a failure must not return before the variable is
  // restored for later tests.
  EXPECT_EQ(Parse({}).dataDir, "/tmp/xdg-test/boxparty-server");
  if (old) setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else unsetenv("XDG_DATA_HOME");
}

TEST(ServerConfigTest, PrintedSettingsMaskADsnPassword) {
  // A password may be quoted and hold spaces and an escaped quote, and the mask must cover all of
  // it. Text around it, such as the spaces beside the equals sign, stays as written.
  const struct {
    const char* dsn;
    const char* printed;
  } cases[] = {
      {"host=/run/postgresql dbname=boxparty", "host=/run/postgresql dbname=boxparty"},
      {"host=db password=s3cret user=bp", "host=db password=*** user=bp"},
      {"host=db PASSWORD = 's3 cr\\'et' user=bp", "host=db PASSWORD = *** user=bp"},
      {"postgresql://bp:s3cret@db:5432/boxparty", "postgresql://bp:***@db:5432/boxparty"},
      {"postgresql://bp@db/boxparty", "postgresql://bp@db/boxparty"},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(ServerConfig::MaskedDsn(k.dsn), k.printed) << k.dsn;
    // The DSN has equals signs of its own, so only the first one separates key from value.
    ServerConfig c = Parse({"--set", std::string("accounts.dsn=") + k.dsn});
    EXPECT_EQ(c.accounts.dsn, k.dsn);
    // The config keeps the real DSN for use; only the printout is masked. Each password in the
    // table starts with s3 and nothing else there contains it, so this short search is enough.
    EXPECT_EQ(c.Dump().find("s3"), std::string::npos) << k.dsn;
  }
}

}  // namespace

// relay.threads 0 (the default) becomes the machine's cores, at most 8, and the printed
// settings show what it became; a number given is kept.
TEST(ServerConfigTest, RelayThreadsDefaultToTheCoresAtMostEight) {
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  // hardware_concurrency may return 0 when the count is unknown, which must still give one thread.
  // For example 0 becomes 1, 4 stays 4 and 16 becomes 8.
  const int want = cores < 1 ? 1 : (cores > 8 ? 8 : cores);
  ServerConfig c = Parse({});
  EXPECT_EQ(c.relay.threads, want);
  EXPECT_NE(c.Dump().find("\"threads\": " + std::to_string(want)), std::string::npos) << c.Dump();
  EXPECT_EQ(Parse({"--set", "relay.threads=3"}).relay.threads, 3);
  std::string error;
  // 65 is refused with an error naming the setting, not quietly lowered to a permitted number.
  Parse({"--set", "relay.threads=65"}, &error);
  EXPECT_NE(error.find("relay.threads"), std::string::npos) << error;
}

// router.threads (a front's router) resolves the same way, shown as what it became.
TEST(ServerConfigTest, RouterThreadsDefaultToTheCoresAtMostEight) {
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  const int want = cores < 1 ? 1 : (cores > 8 ? 8 : cores);
  ServerConfig c = Parse({});
  EXPECT_EQ(c.router.threads, want);
  // Parsing the printout picks the key under router; a plain text search for threads could match
  // another group's.
  EXPECT_EQ(nlohmann::json::parse(c.Dump())["router"]["threads"], want) << c.Dump();
  ServerConfig one = Parse({"--set", "router.threads=1"});
  EXPECT_EQ(one.router.threads, 1);
  EXPECT_EQ(nlohmann::json::parse(one.Dump())["router"]["threads"], 1);
  std::string error;
  // Zero asks for the automatic count, but a negative number is an error.
  Parse({"--set", "router.threads=-1"}, &error);
  EXPECT_NE(error.find("router.threads"), std::string::npos) << error;
}
