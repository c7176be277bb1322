// The server program as a user runs it: its command line, its ready file, a whole match
// through lobby and relay, and a shutdown that leaves an intact database.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include "net/wire/proto/BattleDataType.pb.h"
#include "tests/server/LobbyFixture.h"
#include "tests/server/RelayTestClient.h"
#include "tests/support/ChildProcess.h"

namespace {

namespace fs = std::filesystem;

class ServerProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::path(::testing::TempDir()) / ("server-proc-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    server.reset();
    fs::remove_all(dir);
  }
  // Starts the program with ports 0 and waits (generously) for its ready file.
  bool Launch(std::vector<std::string> extra) {
    std::vector<std::string> argv{BP_SERVER_BIN, "--data-dir", (dir / "data").string(), "--ready-file",
                                  (dir / "ready.json").string()};
    for (const char* k : {"lobby.port=0", "relay.port=0", "ping.port=0", "http.port=0", "auth.strength=min"}) {
      argv.push_back("--set");
      argv.push_back(k);
    }
    argv.insert(argv.end(), extra.begin(), extra.end());
    server = std::make_unique<ChildProcess>(argv, std::map<std::string, std::string>{}, (dir / "server.log").string());
    for (int i = 0; i < 300; ++i) {
      std::ifstream in(dir / "ready.json");
      if (in) {
        ready = nlohmann::json::parse(in, nullptr, false);
        if (!ready.is_discarded()) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  std::string Log() {
    std::ifstream in(dir / "server.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static int Run(const std::vector<std::string>& args, const std::string& out) {
    std::vector<std::string> argv{BP_SERVER_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess p(argv, {}, out);
    return p.Wait(std::chrono::seconds(20));
  }

  fs::path dir;
  std::unique_ptr<ChildProcess> server;
  nlohmann::json ready;
};

TEST_F(ServerProcess, CommandLineErrorsExitTwo) {
  std::string out = (dir / "out.txt").string();
  EXPECT_EQ(Run({"--set", "lobby.prot=1"}, out), 2);
  EXPECT_EQ(Run({"--set", "rooms.max_players=17"}, out), 2);
  EXPECT_EQ(Run({"--bogus"}, out), 2);
  EXPECT_EQ(Run({"--print-config", "--set", "rooms.stages=[0,2]"}, out), 0);
  std::ifstream in(out);
  auto printed = nlohmann::json::parse(in, nullptr, false);
  ASSERT_FALSE(printed.is_discarded());
  EXPECT_EQ(printed["rooms"]["stages"], nlohmann::json::array({0, 2}));
}

// A configuration path that is no regular file is refused at once: one line naming it, status 2, where
// an ordinary open of a FIFO without a writer would wait for ever.
TEST_F(ServerProcess, AConfigThatIsNoRegularFileIsOneLineAndExitTwo) {
  const std::string fifo = (dir / "config.fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path, says;
  } cases[] = {
      {fifo, "not a regular file"}, {dir.string(), "a folder, not a file"}, {"/dev/zero", "not a regular file"}};
  for (const auto& [path, says] : cases) {
    std::string out = (dir / "out.txt").string();
    EXPECT_EQ(Run({"--config", path}, out), 2) << path;
    std::ifstream in(out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_FALSE(lines.empty()) << path;  // the reason, then the usage as for every refused command line
    EXPECT_NE(lines[0].find(path), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("cannot read " + path + ": " + says), std::string::npos) << lines[0];
  }
}

// The data folder is only ever narrowed: one its owner made read-only is not opened up again
// (the server then cannot write its database and says so), and the folders it makes are 0700.
TEST_F(ServerProcess, TheDataFolderKeepsAReadOnlyModeAndNewFoldersAreOwnerOnly) {
  auto modeOf = [](const fs::path& p) { return static_cast<unsigned>(fs::status(p).permissions()) & 0777u; };
  fs::create_directories(dir / "data");
  fs::permissions(dir / "data", static_cast<fs::perms>(0500));
  if (::geteuid() == 0) {
    // The superuser writes into a read-only folder: the server starts, the mode must still hold.
    ASSERT_TRUE(Launch({})) << Log();
    server.reset();
  } else {
    std::string out = (dir / "out.txt").string();
    EXPECT_NE(Run({"--data-dir", (dir / "data").string(), "--set", "lobby.port=0", "--set", "relay.port=0", "--set",
                   "ping.port=0", "--set", "http.port=0"},
                  out),
              0);
  }
  EXPECT_EQ(modeOf(dir / "data"), 0500u);
  fs::permissions(dir / "data", static_cast<fs::perms>(0700));

  ASSERT_TRUE(Launch({"--data-dir", (dir / "new/deep").string()})) << Log();
  EXPECT_EQ(modeOf(dir / "new"), 0700u);
  EXPECT_EQ(modeOf(dir / "new/deep"), 0700u);
  EXPECT_EQ(modeOf(dir / "new/deep/matches"), 0700u);
}

TEST_F(ServerProcess, AMatchThroughLobbyAndRelayThenAnOrderlyShutdown) {
  ASSERT_TRUE(Launch({"--set", "rooms.max_players=2", "--set", "rooms.match_seconds=1", "--set", "rooms.stages=[0]"}))
      << Log();
  for (const char* k : {"lobby", "relay", "ping", "http", "pid"}) ASSERT_TRUE(ready.contains(k)) << k;
  EXPECT_EQ(ready["pid"], server->Pid());
  const uint16_t lobbyPort = ready["lobby"], relayPort = ready["relay"];

  LobbyTestClient alice(lobbyPort), bob(lobbyPort);
  auto login = [](LobbyTestClient& c, const char* name) {
    jproto::LoginAuthRequest req;
    req.set_name(name);
    req.set_pwd(std::string("pw-of-") + name);
    c.Send(jproto::LOGIN_AUTH_REQUEST, req);
    auto r = c.RecvType(jproto::LOGIN_RESULT_NOTIFY);
    return r && r->As<jproto::LoginResultNotify>().result() == jproto::AUTH_OK;
  };
  ASSERT_TRUE(login(alice, "alice"));
  ASSERT_TRUE(login(bob, "bob"));
  alice.Send(jproto::JOIN_ROOM_RQUEST, jproto::JoinRoomRequest());
  bob.Send(jproto::JOIN_ROOM_RQUEST, jproto::JoinRoomRequest());
  std::vector<std::unique_ptr<RelayTestClient>> relays;
  jproto::RoomInfoNotify info;
  for (LobbyTestClient* c : {&alice, &bob}) {
    auto in = c->RecvType(jproto::ROOM_INFO_NOTIFY);
    auto join = c->RecvType(jproto::JOIN_ROOM_NOTIFY);
    ASSERT_TRUE(in && join);
    info = in->As<jproto::RoomInfoNotify>();
    auto j = join->As<jproto::JoinRoomNotify>();
    EXPECT_EQ(j.roomuid(), info.roomuid());
    relays.push_back(std::make_unique<RelayTestClient>(relayPort));
    relays.back()->Write(RelayTestClient::JoinBlock(j.token(), j.roomuid()));
  }
  EXPECT_EQ(info.playercount(), 2);
  // Each is admitted to the slot of its place in the room, and both step the same frames.
  EXPECT_EQ(relays[0]->Read(1), RelayTestClient::Bytes{0});
  EXPECT_EQ(relays[1]->Read(1), RelayTestClient::Bytes{1});
  relays[1]->Write({0x04});
  auto a = relays[0]->Read(2 * 40), b = relays[1]->Read(2 * 40);
  ASSERT_EQ(a.size(), 80u);
  EXPECT_EQ(a, b);
  // The match time runs out for both.
  for (int s = 0; s < 2; ++s) {
    jproto::BattleEventReportRequest r;
    r.set_event(jproto::BATTLE_EVENT_TIME_OVER);
    r.set_playeridx(s);
    r.set_timeidx(30);
    (s == 0 ? alice : bob).Send(jproto::BATTLE_EVENT_REPORT_REQUEST, r);
  }
  for (LobbyTestClient* c : {&alice, &bob}) {
    auto end = c->RecvType(jproto::BATTLE_END_NOTIFY);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->As<jproto::BattleEndNotify>().resultlist_size(), 2);
  }

  ASSERT_EQ(::kill(server->Pid(), SIGTERM), 0);
  EXPECT_TRUE(alice.RecvType(jproto::KICK_OUT_NOTIFY).has_value());
  EXPECT_TRUE(bob.RecvType(jproto::KICK_OUT_NOTIFY).has_value());
  EXPECT_TRUE(alice.WaitClosed());
  EXPECT_EQ(server->Wait(std::chrono::seconds(10)), 0) << Log();

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "data" / "accounts.db").string().c_str(), &db), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr);
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "ok");
  sqlite3_finalize(s);
  sqlite3_prepare_v2(db, "SELECT count(*) FROM accounts WHERE pwhash LIKE '$argon2id$%'", -1, &s, nullptr);
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(s, 0), 2);
  sqlite3_finalize(s);
  sqlite3_close(db);

  // The match was recorded, and no password is in any file the server wrote.
  const std::string uid = std::to_string(info.roomuid());
  EXPECT_TRUE(fs::exists(dir / "data" / "matches" / (uid + ".room.json")));
  EXPECT_TRUE(fs::exists(dir / "data" / "matches" / (uid + ".result.json")));
  for (auto& f : fs::recursive_directory_iterator(dir)) {
    if (!f.is_regular_file()) continue;
    std::ifstream in(f.path(), std::ios::binary);
    std::string text(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(text.find("pw-of-"), std::string::npos) << f.path();
  }
  std::string log = Log();
  EXPECT_NE(log.find("room " + uid + " battle end"), std::string::npos) << log;
  EXPECT_NE(log.find("shutdown on signal 15"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "ready.json"));
}

}  // namespace

namespace {

using ServerStart = ServerProcess;

// A damaged or emptied account file never runs: one line naming it, status 2, the file
// left as it was for its owner to restore.
TEST_F(ServerStart, ADamagedOrEmptyDatabaseIsRefused) {
  const fs::path data = dir / "data";
  fs::create_directories(data);
  const std::string db = (data / "accounts.db").string();
  {
    SqliteAccountStore s;
    std::string error;
    ASSERT_TRUE(s.Open(db, error)) << error;
    for (int i = 0; i < 400; ++i) {
      std::promise<void> done;
      s.Create("player" + std::to_string(i), std::string(90, 'h'), 0,
               [&](std::optional<Account>, bool) { done.set_value(); });
      done.get_future().wait();
    }
    s.Close();
  }
  const auto size = fs::file_size(db);
  ASSERT_GT(size, 4u * 4096);
  struct Case {
    const char* what;
    std::function<void()> damage;
    const char* says;
  } cases[] = {
      {"a zeroed page",
       [&] {
         std::fstream f(db, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(2 * 4096);
         f.write(std::string(4096, '\0').data(), 4096);
       },
       "is damaged"},
      {"an empty file", [&] { fs::resize_file(db, 0); }, "exists but is empty"},
  };
  for (const auto& k : cases) {
    k.damage();
    const auto before = fs::file_size(db);
    const std::string out = (dir / "out.txt").string();
    EXPECT_EQ(Run({"--data-dir", data.string(), "--set", "lobby.port=0", "--set", "relay.port=0", "--set",
                   "ping.port=0", "--set", "http.port=0"},
                  out),
              2)
        << k.what;
    std::ifstream in(out);
    const std::string log((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(log.find(k.says), std::string::npos) << log;
    EXPECT_NE(log.find(db), std::string::npos) << log;
    EXPECT_EQ(fs::file_size(db), before) << k.what;
  }
  // A missing file is a new database.
  fs::remove(db);
  ASSERT_TRUE(Launch({}));
}

}  // namespace

namespace {

// One server per data folder: a second exits 2 naming the first's pid. A new run's match
// records are numbered past those already on disk, which stay as they were.
TEST_F(ServerStart, OneServerPerDataFolderAndRecordsNeverReplaced) {
  const fs::path matches = dir / "data" / "matches";
  fs::create_directories(matches);
  { std::ofstream(matches / "7.room.json") << "{\"roomUid\":7}\n"; }
  { std::ofstream(matches / "7.result.json") << "{\"earlier\":true}\n"; }
  ASSERT_TRUE(Launch({"--set", "rooms.max_players=1"}));
  const int pid = ready["pid"].get<int>();

  const std::string out = (dir / "out.txt").string();
  EXPECT_EQ(Run({"--data-dir", (dir / "data").string(), "--set", "lobby.port=0", "--set", "relay.port=0", "--set",
                 "ping.port=0", "--set", "http.port=0"},
                out),
            2);
  std::ifstream in(out);
  const std::string second((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(second.find("in use by another server (pid " + std::to_string(pid) + ")"), std::string::npos) << second;

  LobbyTestClient c(ready["lobby"].get<uint16_t>());
  jproto::LoginAuthRequest req;
  req.set_name("alice");
  req.set_pwd("pw");
  c.Send(jproto::LOGIN_AUTH_REQUEST, req);
  ASSERT_TRUE(c.RecvType(jproto::LOGIN_RESULT_NOTIFY));
  c.Send(jproto::JOIN_ROOM_RQUEST, jproto::JoinRoomRequest());
  auto join = c.RecvType(jproto::JOIN_ROOM_NOTIFY);
  ASSERT_TRUE(join);
  EXPECT_EQ(join->As<jproto::JoinRoomNotify>().roomuid(), 8u);
  for (int i = 0; i < 100 && !fs::exists(matches / "8.room.json"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(fs::exists(matches / "8.room.json"));
  std::ifstream old(matches / "7.result.json");
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(old)), {}), "{\"earlier\":true}\n");
}

}  // namespace
