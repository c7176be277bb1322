// A front and two shards as separate processes on loopback, as an orchestrator runs them:
// ports 0 and ready files, stopped by pid. Four protocol-level headless clients play two
// rooms of two through the front's router; spread placement puts one room on each shard.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include "net/wire/proto/BattleDataType.pb.h"
#include "net/wire/proto/LoginDataType.pb.h"
#include "net/wire/proto/PktType.pb.h"
#include "net/wire/proto/RoomDataType.pb.h"
#include "net/wire/proto/UserDataType.pb.h"
#include "server/common/ServerConfig.h"
#include "server/store/PgConnection.h"
#include "tests/server/LobbyTestClient.h"
#include "tests/server/RelayTestClient.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/PostgresServer.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// One GET on loopback; the whole answer (head and body), empty when nothing answered.
std::string HttpGet(uint16_t port, const std::string& path) {
  LoopbackSocket s(port);
  if (!s.Connected()) return {};
  const std::string req = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  s.WriteAll(req.data(), req.size());
  std::string out;
  while (s.WaitReadable(5000)) {
    char buf[4096];
    const ssize_t n = ::recv(s.Fd(), buf, sizeof buf, 0);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

int HttpStatus(uint16_t port, const std::string& path) {
  const std::string a = HttpGet(port, path);
  return a.size() > 12 ? std::stoi(a.substr(9, 3)) : 0;
}

class ShardsProcess : public ::testing::Test {
 protected:
  struct Proc {
    std::unique_ptr<ChildProcess> child;
    nlohmann::json ready;
    fs::path log;
  };
  struct Player {
    std::unique_ptr<LobbyTestClient> lobby;
    std::unique_ptr<RelayTestClient> relay;
    uint32_t room = 0;
    int32_t token = 0;
    int slot = -1;
    jproto::BattleEndNotify end;
  };

  void SetUp() override {
    dir = fs::path(::testing::TempDir()) / ("shards-proc-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    players.clear();
    for (auto* p : {&shardA, &shardB, &front}) p->child.reset();
    if (!HasFailure()) fs::remove_all(dir);
  }

  bool Start(Proc& p, const std::string& name, std::vector<std::string> args,
             std::map<std::string, std::string> env = {}) {
    std::vector<std::string> argv{BP_SERVER_BIN, "--data-dir", (dir / name).string(), "--ready-file",
                                  (dir / (name + ".json")).string()};
    argv.insert(argv.end(), args.begin(), args.end());
    p.log = dir / (name + ".log");
    env["BOXPARTY_CONTROL_SECRET"] = "t0p";
    p.child = std::make_unique<ChildProcess>(argv, env, p.log.string());
    for (int i = 0; i < 400; ++i) {
      std::ifstream in(dir / (name + ".json"));
      if (in) {
        auto j = nlohmann::json::parse(in, nullptr, false);
        if (!j.is_discarded()) {
          p.ready = j;
          return true;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  }

  // A front's command line past the program: its role, free ports, small rooms, then
  // `frontSettings` (KEY=VALUE each).
  std::vector<std::string> FrontArgs() const {
    std::vector<std::string> a{"--role", "front"};
    std::vector<std::string> settings{"lobby.port=0",         "relay.port=0",          "ping.port=0",
                                      "http.port=0",          "control.port=0",        "auth.strength=min",
                                      "rooms.max_players=2",  "rooms.match_seconds=1", "rooms.stages=[0]",
                                      "rooms.fill_seconds=30"};
    settings.insert(settings.end(), frontSettings.begin(), frontSettings.end());
    for (const auto& k : settings) {
      a.push_back("--set");
      a.push_back(k);
    }
    return a;
  }

  void StartAll(std::map<std::string, std::string> shardEnv = {}, bool secondShard = true,
                std::vector<std::string> shardSets = {}) {
    ASSERT_TRUE(Start(front, "front", FrontArgs())) << ReadFile(front.log);
    for (const char* k : {"lobby", "relay", "ping", "http", "control", "pid"})
      ASSERT_TRUE(front.ready.contains(k)) << k;
    const std::string control = "127.0.0.1:" + std::to_string(front.ready["control"].get<int>());
    for (auto [p, name] : {std::pair{&shardA, "shardA"}, std::pair{&shardB, "shardB"}}) {
      if (p == &shardB && !secondShard) break;
      std::vector<std::string> a{"--role", "shard", "--front", control};
      for (const char* k :
           {"relay.port=0", "http.port=0", "relay.trusted_routers=127.0.0.0/8", "relay.linger_seconds=1"}) {
        a.push_back("--set");
        a.push_back(k);
      }
      for (const auto& k : shardSets) {
        a.push_back("--set");
        a.push_back(k);
      }
      ASSERT_TRUE(Start(*p, name, a, shardEnv)) << ReadFile(p->log);
      for (const char* k : {"relay", "http", "pid"}) ASSERT_TRUE(p->ready.contains(k)) << k;
      EXPECT_EQ(p->ready["pid"], p->child->Pid());
    }
    // Ready once both shards have registered.
    const uint16_t http = front.ready["http"];
    for (int i = 0; i < 200; ++i) {
      auto body = HttpGet(http, "/status");
      auto j = nlohmann::json::parse(body.substr(body.find("\r\n\r\n") + 4), nullptr, false);
      if (!j.is_discarded() && j["shards"].size() == (secondShard ? 2u : 1u)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    // A shard counts itself registered once the front's answer to its hello has arrived, a
    // moment after the front lists it: readiness is waited for, not sampled once.
    auto readyz = [](uint16_t port) {
      int status = 0;
      for (int i = 0; i < 200 && (status = HttpStatus(port, "/readyz")) != 200; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
      return status;
    };
    EXPECT_EQ(readyz(http), 200);
    EXPECT_EQ(HttpStatus(http, "/healthz"), 200);
    for (auto* p : {&shardA, &shardB}) {
      if (!p->child) continue;
      EXPECT_EQ(readyz(p->ready["http"]), 200);
      EXPECT_EQ(HttpStatus(p->ready["http"], "/healthz"), 200);
    }
  }

  // Four players log in and queue; two rooms of two form, each on its own shard.
  void FormRooms(int count = 4) {
    const uint16_t lobbyPort = front.ready["lobby"];
    for (int i = 0; i < count; ++i) {
      Player p;
      p.lobby = std::make_unique<LobbyTestClient>(lobbyPort);
      jproto::LoginAuthRequest req;
      req.set_name("player" + std::to_string(i));
      req.set_pwd("pw-" + std::to_string(i));
      p.lobby->Send(jproto::LOGIN_AUTH_REQUEST, req);
      auto r = p.lobby->RecvType(jproto::LOGIN_RESULT_NOTIFY);
      ASSERT_TRUE(r && r->As<jproto::LoginResultNotify>().result() == jproto::AUTH_OK);
      p.lobby->Send(jproto::JOIN_ROOM_RQUEST, jproto::JoinRoomRequest());
      // Each pair fills a room before the next pair queues.
      players.push_back(std::move(p));
      if (i % 2 == 1) {
        for (int k = i - 1; k <= i; ++k) {
          auto join = players[static_cast<size_t>(k)].lobby->RecvType(jproto::JOIN_ROOM_NOTIFY);
          ASSERT_TRUE(join);
          players[static_cast<size_t>(k)].room = join->As<jproto::JoinRoomNotify>().roomuid();
          players[static_cast<size_t>(k)].token = join->As<jproto::JoinRoomNotify>().token();
        }
      }
    }
    ASSERT_EQ(players[0].room, players[1].room);
    if (count == 4) {
      ASSERT_EQ(players[2].room, players[3].room);
      ASSERT_NE(players[0].room, players[2].room);
    }
    // Which shard hosts which room, from the front's status page.
    auto body = HttpGet(front.ready["http"], "/status");
    auto status = nlohmann::json::parse(body.substr(body.find("\r\n\r\n") + 4), nullptr, false);
    ASSERT_FALSE(status.is_discarded()) << body;
    std::map<std::string, uint16_t> portOf;
    for (const auto& s : status["shards"]) {
      const std::string relay = s["relay"];
      portOf[s["id"]] = static_cast<uint16_t>(std::stoi(relay.substr(relay.rfind(':') + 1)));
    }
    for (int r = 0; r < count / 2; ++r) {
      const std::string uid = std::to_string(players[static_cast<size_t>(2 * r)].room);
      ASSERT_TRUE(status["rooms"].contains(uid)) << body;
      hostOf[players[static_cast<size_t>(2 * r)].room] =
          portOf[status["rooms"][uid]] == shardA.ready["relay"] ? &shardA : &shardB;
    }
    if (count == 4 && shardB.child) {
      EXPECT_NE(hostOf[players[0].room], hostOf[players[2].room]) << "spread placement puts one room on each shard";
    }
    // Every player joins through the router on the front's relay port.
    for (auto& p : players) {
      p.relay = std::make_unique<RelayTestClient>(front.ready["relay"]);
      p.relay->Write(RelayTestClient::JoinBlock(p.token, p.room));
      auto slot = p.relay->Read(1);
      ASSERT_EQ(slot.size(), 1u);
      p.slot = slot[0];
    }
  }

  // The room of players[first] and [first+1] plays to its time: both read frames, report
  // the time over, and get the results (kept in `end`). With `scorer` set, both first report
  // that slot's score at step 10.
  void Finish(size_t first, int scorer = -1) {
    for (size_t k = first; k < first + 2; ++k) ASSERT_EQ(players[k].relay->Read(2 * 40).size(), 80u);
    for (size_t k = first; k < first + 2 && scorer >= 0; ++k) {
      jproto::BattleEventReportRequest r;
      r.set_event(jproto::BATTLE_EVENT_GET_SCORE);
      r.set_playeridx(scorer);
      r.set_timeidx(10);
      players[k].lobby->Send(jproto::BATTLE_EVENT_REPORT_REQUEST, r);
    }
    for (size_t k = first; k < first + 2; ++k) {
      jproto::BattleEventReportRequest r;
      r.set_event(jproto::BATTLE_EVENT_TIME_OVER);
      r.set_playeridx(players[k].slot);
      r.set_timeidx(30);
      players[k].lobby->Send(jproto::BATTLE_EVENT_REPORT_REQUEST, r);
    }
    for (size_t k = first; k < first + 2; ++k) {
      auto end = players[k].lobby->RecvType(jproto::BATTLE_END_NOTIFY);
      ASSERT_TRUE(end) << ReadFile(front.log);
      players[k].end = end->As<jproto::BattleEndNotify>();
      EXPECT_EQ(players[k].end.resultlist_size(), 2);
    }
  }

  fs::path dir;
  std::vector<std::string> frontSettings;
  Proc front, shardA, shardB;
  std::vector<Player> players;
  std::map<uint32_t, Proc*> hostOf;
};

TEST_F(ShardsProcess, RoleErrorsExitTwoAndTheSecretIsNeverPrinted) {
  const std::string out = (dir / "out.txt").string();
  auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), BP_SERVER_BIN);
    ChildProcess p(args, {}, out);
    return p.Wait(std::chrono::seconds(20));
  };
  EXPECT_EQ(run({"--role", "relay"}), 2);
  EXPECT_EQ(run({"--role", "shard"}), 2);
  EXPECT_EQ(run({"--front", "127.0.0.1:6673"}), 2);
  EXPECT_EQ(run({"--set", "relay.trusted_routers=127.0.0.1,router.local"}), 2);
  EXPECT_NE(ReadFile(out).find("router.local"), std::string::npos);
  EXPECT_EQ(run({"--set", "relay.trusted_routers=10.0.0.0/33"}), 2);
  EXPECT_EQ(run({"--print-config", "--set", "control.secret=hunter2", "--set", "rooms.placement=pack"}), 0);
  const std::string printed = ReadFile(out);
  EXPECT_EQ(printed.find("hunter2"), std::string::npos);
  auto j = nlohmann::json::parse(printed, nullptr, false);
  ASSERT_FALSE(j.is_discarded()) << printed;
  EXPECT_EQ(j["control"]["secret"], "(set)");
  EXPECT_EQ(j["control"]["port"], 6673);
  EXPECT_EQ(j["rooms"]["placement"], "pack");
}

TEST_F(ShardsProcess, TwoRoomsOnTwoShardsBothFinishAndTheShardsDrainOnTerm) {
  ASSERT_NO_FATAL_FAILURE(StartAll());
  ASSERT_NO_FATAL_FAILURE(FormRooms());
  // Both rooms' players see the same frames as their room mates.
  for (size_t first : {size_t{0}, size_t{2}}) ASSERT_NO_FATAL_FAILURE(Finish(first));
  const std::string frontLog = ReadFile(front.log);
  for (uint32_t uid : {players[0].room, players[2].room})
    EXPECT_NE(frontLog.find("room " + std::to_string(uid) + " battle end"), std::string::npos) << frontLog;
  for (auto* p : {&shardA, &shardB}) {
    ASSERT_EQ(::kill(p->child->Pid(), SIGTERM), 0);
    EXPECT_EQ(p->child->Wait(std::chrono::seconds(20)), 0) << ReadFile(p->log);
  }
  ASSERT_EQ(::kill(front.child->Pid(), SIGTERM), 0);
  EXPECT_EQ(front.child->Wait(std::chrono::seconds(10)), 0) << ReadFile(front.log);
  // Once all have stopped: the results are the front's records, the frames the shards'.
  for (uint32_t uid : {players[0].room, players[2].room}) {
    EXPECT_TRUE(fs::exists(dir / "front" / "matches" / (std::to_string(uid) + ".result.json")));
    const fs::path shardDir = hostOf[uid] == &shardA ? dir / "shardA" : dir / "shardB";
    EXPECT_TRUE(fs::exists(shardDir / "matches" / (std::to_string(uid) + ".room.json")));
  }
  // No secret in any log.
  for (const auto* p : {&front, &shardA, &shardB}) EXPECT_EQ(ReadFile(p->log).find("t0p"), std::string::npos);
}

// One shard with two relay loops: its two rooms run one on each, joined through the router;
// a drain started while both play waits for both, and the shard then exits 0.
TEST_F(ShardsProcess, TwoRoomsOnTwoLoopsOfOneShardPlayAndItsDrainWaitsForBoth) {
  ASSERT_NO_FATAL_FAILURE(StartAll({}, false, {"relay.threads=2"}));
  ASSERT_NO_FATAL_FAILURE(FormRooms());
  const uint16_t http = shardA.ready["http"];
  auto body = HttpGet(http, "/status");
  auto status = nlohmann::json::parse(body.substr(body.find("\r\n\r\n") + 4), nullptr, false);
  ASSERT_FALSE(status.is_discarded()) << body;
  ASSERT_EQ(status["loops"].size(), 2u) << body;
  for (const auto& l : status["loops"]) EXPECT_EQ(l["rooms"], 1) << body;
  EXPECT_EQ(HttpStatus(http, "/healthz"), 200);

  ASSERT_EQ(::kill(shardA.child->Pid(), SIGTERM), 0);
  for (int i = 0; i < 200 && HttpStatus(http, "/readyz") != 503; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(HttpStatus(http, "/readyz"), 503) << "draining";
  for (size_t first : {size_t{0}, size_t{2}}) ASSERT_NO_FATAL_FAILURE(Finish(first));
  EXPECT_EQ(shardA.child->Wait(std::chrono::seconds(20)), 0) << ReadFile(shardA.log);
  const std::string log = ReadFile(shardA.log);
  for (uint32_t uid : {players[0].room, players[2].room}) {
    EXPECT_NE(log.find("room " + std::to_string(uid) + " closed after"), std::string::npos) << log;
    EXPECT_TRUE(fs::exists(dir / "shardA" / "matches" / (std::to_string(uid) + ".frames")));
  }
  EXPECT_NE(log.find("stage 0, loop 1"), std::string::npos) << log;
}

// A front's router on two event loops: the four players' connections go two to each (its
// status shows them), both rooms finish through it, its health covers both loops, and TERM
// stops it with connections open on both.
TEST_F(ShardsProcess, AFrontsRouterOnTwoLoopsCarriesBothRoomsAndStopsCleanly) {
  frontSettings = {"router.threads=2"};
  ASSERT_NO_FATAL_FAILURE(StartAll());
  ASSERT_NO_FATAL_FAILURE(FormRooms());
  const uint16_t http = front.ready["http"];
  auto body = HttpGet(http, "/status");
  auto status = nlohmann::json::parse(body.substr(body.find("\r\n\r\n") + 4), nullptr, false);
  ASSERT_FALSE(status.is_discarded()) << body;
  ASSERT_EQ(status["router_loops"].size(), 2u) << body;
  for (const auto& l : status["router_loops"]) EXPECT_EQ(l["connections"], 2) << body;
  EXPECT_EQ(HttpStatus(http, "/healthz"), 200);
  for (size_t first : {size_t{0}, size_t{2}}) ASSERT_NO_FATAL_FAILURE(Finish(first));
  ASSERT_EQ(::kill(front.child->Pid(), SIGTERM), 0);
  EXPECT_EQ(front.child->Wait(std::chrono::seconds(10)), 0) << ReadFile(front.log);
  const std::string log = ReadFile(front.log);
  EXPECT_NE(log.find("on 2 event loops"), std::string::npos) << log;
  EXPECT_NE(log.find("close: server stopping"), std::string::npos) << log;
}

// A front restarted on its data folder numbers its rooms past the results it kept, so no
// record of the earlier run is replaced.
TEST_F(ShardsProcess, ARestartedFrontNeverReplacesAnEarlierRunsResult) {
  ASSERT_NO_FATAL_FAILURE(StartAll({}, false));
  ASSERT_NO_FATAL_FAILURE(FormRooms(2));
  ASSERT_NO_FATAL_FAILURE(Finish(0));
  const uint32_t first = players[0].room;
  const fs::path record = dir / "front" / "matches" / (std::to_string(first) + ".result.json");
  for (int i = 0; i < 200 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  const std::string before = ReadFile(record);
  ASSERT_NE(before.find("\"roomUid\""), std::string::npos) << before;
  players.clear();
  hostOf.clear();
  for (auto* p : {&shardA, &front}) {
    ASSERT_EQ(::kill(p->child->Pid(), SIGTERM), 0);
    EXPECT_EQ(p->child->Wait(std::chrono::seconds(20)), 0) << ReadFile(p->log);
  }
  for (const char* ready : {"front.json", "shardA.json"}) fs::remove(dir / ready);
  ASSERT_NO_FATAL_FAILURE(StartAll({}, false));
  ASSERT_NO_FATAL_FAILURE(FormRooms(2));
  EXPECT_GT(players[0].room, first);
  ASSERT_NO_FATAL_FAILURE(Finish(0, 0));  // a result of its own: slot 0 scores this time
  const fs::path second = dir / "front" / "matches" / (std::to_string(players[0].room) + ".result.json");
  for (int i = 0; i < 200 && !fs::exists(second); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  EXPECT_NE(ReadFile(second).find("\"scores\":[20,0]"), std::string::npos) << ReadFile(second);
  EXPECT_EQ(ReadFile(record), before);
}

// A login on a lobby port: the result code, and with AUTH_OK the total the user data carries.
int LogIn(uint16_t port, const std::string& name, const std::string& pwd, int* score = nullptr) {
  LobbyTestClient c(port);
  jproto::UserDataNotify user;
  const int result = c.Login(name, pwd, false, &user);
  if (score) *score = user.score();
  return result;
}

// The same two rooms with the accounts in PostgreSQL, its schema made by --migrate as an
// operator would: each room's totals are in the database as the players heard them, and a
// second front on that database knows every account with the same password.
TEST_F(ShardsProcess, WithAccountsInPostgresTheTotalsLandThereAndASecondFrontSharesThem) {
  BP_REQUIRE_POSTGRES(pg);
  const std::string db = pg->CreateDatabase(PostgresServer::kAppRole);
  ASSERT_FALSE(db.empty());
  std::ofstream(dir / "password") << PostgresServer::kAppPassword << "\n";
  frontSettings = {"accounts.backend=postgres", "accounts.dsn=" + pg->Dsn(db, PostgresServer::kAppRole),
                   "accounts.password_file=" + (dir / "password").string()};
  {
    std::vector<std::string> migrate = FrontArgs();
    migrate.insert(migrate.begin(), BP_SERVER_BIN);
    migrate.push_back("--migrate");
    ChildProcess m(migrate, {}, (dir / "migrate.log").string());
    ASSERT_EQ(m.Wait(std::chrono::seconds(20)), 0) << ReadFile(dir / "migrate.log");
  }
  ASSERT_NO_FATAL_FAILURE(StartAll());
  EXPECT_NE(ReadFile(front.log).find("accounts in PostgreSQL"), std::string::npos) << ReadFile(front.log);
  ASSERT_NO_FATAL_FAILURE(FormRooms());
  // Slot 0 scores in the first room, slot 1 in the second.
  ASSERT_NO_FATAL_FAILURE(Finish(0, 0));
  ASSERT_NO_FATAL_FAILURE(Finish(2, 1));
  std::map<std::string, int64_t> want;
  for (size_t k = 0; k < players.size(); ++k)
    want["player" + std::to_string(k)] = players[k].slot == (k < 2 ? 0 : 1) ? 20 : 0;

  // Read back from the database itself (the totals are written after the results go out).
  PgConnection check;
  std::string error;
  auto deadline = PgConnection::Clock::now() + std::chrono::seconds(10);
  ASSERT_TRUE(check.Connect(pg->Dsn(db), "", deadline, error)) << error;
  std::map<std::string, int64_t> total;
  std::map<std::string, std::string> idOf;
  while (PgConnection::Clock::now() < deadline) {
    auto r = check.Exec("SELECT id, name, score FROM accounts ORDER BY id", deadline);
    ASSERT_TRUE(r.Ok()) << r.message;
    total.clear();
    for (int row = 0; row < r.Rows(); ++row) {
      total[r.Text(row, 1)] = r.Int(row, 2);
      idOf[r.Text(row, 1)] = r.Text(row, 0);
    }
    if (total == want) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(total, want);
  // ... and what each player was told.
  for (size_t k = 0; k < players.size(); ++k) {
    for (const auto& result : players[k].end.resultlist()) {
      const auto owner =
          std::find_if(idOf.begin(), idOf.end(), [&](const auto& e) { return e.second == result.herouid(); });
      ASSERT_NE(owner, idOf.end()) << result.herouid();
      EXPECT_EQ(result.score(), want[owner->first]) << owner->first << " as player" << k << " heard it";
    }
  }

  // A second front on the same database: the names made on the first log in there with
  // their passwords and totals, a wrong password fails, and a name made there logs in on
  // the first.
  Proc second;
  ASSERT_TRUE(Start(second, "front2", FrontArgs())) << ReadFile(second.log);
  const uint16_t lobby1 = front.ready["lobby"], lobby2 = second.ready["lobby"];
  for (const auto& [name, score] : want) {
    int heard = -1;
    EXPECT_EQ(LogIn(lobby2, name, "pw-" + name.substr(6), &heard), jproto::AUTH_OK) << name;
    EXPECT_EQ(heard, score) << name;
  }
  EXPECT_EQ(LogIn(lobby2, "player1", "pw-0"), jproto::AUTH_FAIL);
  EXPECT_EQ(LogIn(lobby2, "newcomer", "pw-new"), jproto::AUTH_OK);
  EXPECT_EQ(LogIn(lobby1, "newcomer", "pw-new"), jproto::AUTH_OK);
  EXPECT_EQ(LogIn(lobby1, "newcomer", "pw-0"), jproto::AUTH_FAIL);

  // The database down: the front stays alive but is not ready until it is back.
  auto readyAfter = [&](int want) {
    for (int i = 0; i < 200; ++i) {
      if (HttpStatus(front.ready["http"], "/readyz") == want) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  };
  ASSERT_TRUE(pg->Stop());
  EXPECT_TRUE(readyAfter(503)) << "ready with the database down";
  EXPECT_EQ(HttpStatus(front.ready["http"], "/healthz"), 200);
  ASSERT_TRUE(pg->Start());
  EXPECT_TRUE(readyAfter(200)) << "not ready with the database back";
  EXPECT_EQ(LogIn(lobby2, "player3", "pw-3"), jproto::AUTH_OK);

  for (auto* p : {&shardA, &shardB}) {
    ASSERT_EQ(::kill(p->child->Pid(), SIGTERM), 0);
    EXPECT_EQ(p->child->Wait(std::chrono::seconds(20)), 0) << ReadFile(p->log);
  }
  for (auto* p : {&front, &second}) {
    ASSERT_EQ(::kill(p->child->Pid(), SIGTERM), 0);
    EXPECT_EQ(p->child->Wait(std::chrono::seconds(10)), 0) << ReadFile(p->log);
  }
  // Neither the database password nor the control secret in any log.
  for (const fs::path& log : {front.log, second.log, shardA.log, shardB.log, dir / "migrate.log"}) {
    const std::string text = ReadFile(log);
    EXPECT_EQ(text.find(PostgresServer::kAppPassword), std::string::npos) << log;
    EXPECT_EQ(text.find("t0p"), std::string::npos) << log;
  }
}

TEST_F(ShardsProcess, AKilledShardEndsOnlyItsRoomAndATermedOneFinishesFirst) {
  ASSERT_NO_FATAL_FAILURE(StartAll());
  ASSERT_NO_FATAL_FAILURE(FormRooms());
  for (auto& p : players) ASSERT_EQ(p.relay->Read(20).size(), 20u);
  Proc* killed = hostOf[players[0].room];
  Proc* drained = hostOf[players[2].room];
  // The orchestrator drains one shard and loses the other mid-match.
  ASSERT_EQ(::kill(drained->child->Pid(), SIGTERM), 0);
  ASSERT_EQ(::kill(killed->child->Pid(), SIGKILL), 0);
  killed->child->Wait(std::chrono::seconds(10));
  // Its players' relay connections close (the client's relay error) ...
  for (size_t k : {size_t{0}, size_t{1}}) EXPECT_TRUE(players[k].relay->WaitClosed()) << "player " << k;
  // ... while the drained shard's room plays to its end, and that shard then exits 0.
  ASSERT_NO_FATAL_FAILURE(Finish(2));
  EXPECT_EQ(drained->child->Wait(std::chrono::seconds(20)), 0) << ReadFile(drained->log);
  const std::string drainLog = ReadFile(drained->log);
  EXPECT_NE(drainLog.find("drain on signal 15"), std::string::npos) << drainLog;
  EXPECT_NE(drainLog.find("drained: every room has ended"), std::string::npos) << drainLog;
  const std::string frontLog = ReadFile(front.log);
  EXPECT_NE(frontLog.find("rooms end without results"), std::string::npos) << frontLog;
  EXPECT_NE(frontLog.find("room " + std::to_string(players[0].room) + " ended without results"), std::string::npos)
      << frontLog;
  // No shard left: the front is alive but not ready.
  for (int i = 0; i < 100 && HttpStatus(front.ready["http"], "/readyz") != 503; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(HttpStatus(front.ready["http"], "/readyz"), 503);
  EXPECT_EQ(HttpStatus(front.ready["http"], "/healthz"), 200);
}

// The manifests of deploy/, rendered offline, checked against the server itself: every probe
// path answers 200 on a running front and shard, every container port is one of the
// server's ports, and a shard's grace period covers a whole last match.
TEST_F(ShardsProcess, TheDeployManifestsFitTheServer) {
  const char* ci = std::getenv("CI");
  if (!ChildProcess::OnPath("kubectl")) {
    if (ci != nullptr && std::string(ci) == "true") FAIL() << "kubectl is missing (scripts/setup installs it)";
    GTEST_SKIP() << "kubectl is not installed";
  }
  const ServerConfig defaults;
  const int lastMatch = defaults.rooms.matchSeconds + 5 + defaults.relay.lingerSeconds;
  const std::set<int> ports{defaults.lobby.port, defaults.http.port, defaults.relay.port, defaults.ping.port,
                            defaults.control.port};
  ASSERT_NO_FATAL_FAILURE(StartAll({}, false));
  for (const std::string overlay : {"deploy/k8s", "deploy/k8s/agones"}) {
    SCOPED_TRACE(overlay);
    const fs::path out = dir / "rendered.yaml";
    ChildProcess render({"kubectl", "kustomize", std::string(BP_SOURCE_DIR) + "/" + overlay}, {}, out.string());
    ASSERT_EQ(render.Wait(std::chrono::seconds(60)), 0) << ReadFile(out);
    const std::string yaml = ReadFile(out);
    // One document per object; the shard workload is the StatefulSet or the Fleet.
    int shardWorkloads = 0, probes = 0;
    for (size_t at = 0; at < yaml.size();) {
      size_t end = yaml.find("\n---\n", at);
      if (end == std::string::npos) end = yaml.size();
      const std::string doc = yaml.substr(at, end - at);
      at = end + 5;
      const bool shard =
          doc.find("role: shard") != std::string::npos &&
          (doc.find("kind: StatefulSet") != std::string::npos || doc.find("kind: Fleet") != std::string::npos);
      const bool frontDoc = doc.find("kind: Deployment") != std::string::npos;
      if (!shard && !frontDoc) continue;
      shardWorkloads += shard ? 1 : 0;
      const uint16_t http = shard ? shardA.ready["http"] : front.ready["http"];
      std::smatch m;
      static const std::regex path("path: (/[a-z]+)"), port("containerPort: ([0-9]+)");
      for (auto it = std::sregex_iterator(doc.begin(), doc.end(), path); it != std::sregex_iterator(); ++it) {
        ++probes;
        EXPECT_EQ(HttpStatus(http, (*it)[1]), 200) << (*it)[1];
      }
      for (auto it = std::sregex_iterator(doc.begin(), doc.end(), port); it != std::sregex_iterator(); ++it)
        EXPECT_EQ(ports.count(std::stoi((*it)[1])), 1u) << (*it)[1];
      if (shard) {
        ASSERT_TRUE(std::regex_search(doc, m, std::regex("terminationGracePeriodSeconds: ([0-9]+)")));
        EXPECT_GT(std::stoi(m[1]), lastMatch);
      }
    }
    EXPECT_EQ(shardWorkloads, 1);
    EXPECT_GE(probes, 4);
  }
  const std::string compose = ReadFile(fs::path(BP_SOURCE_DIR) / "deploy/compose.yaml");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(compose, m, std::regex("stop_grace_period: ([0-9]+)s")));
  EXPECT_GT(std::stoi(m[1]), lastMatch);
  EXPECT_NE(compose.find("\"healthcheck\", \"6670\", \"/healthz\""), std::string::npos);
  // The image's health check is the program's own.
  const fs::path hc = dir / "hc.txt";
  ChildProcess check({BP_SERVER_BIN, "healthcheck", std::to_string(shardA.ready["http"].get<int>()), "/healthz"}, {},
                     hc.string());
  EXPECT_EQ(check.Wait(std::chrono::seconds(10)), 0) << ReadFile(hc);
}

// The SDK calls of a shard under Agones, as the SDK server would see them: recorded by a
// small HTTP listener standing in for it.
class SdkRecorder {
 public:
  SdkRecorder() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 16);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  ~SdkRecorder() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  uint16_t Port() const { return port_; }
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> g(mu_);
    return calls_;
  }

 private:
  void Run() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      std::string req;
      while (req.find("\r\n\r\n{}") == std::string::npos) {
        pollfd q{c, POLLIN, 0};
        if (::poll(&q, 1, 2000) <= 0) break;
        char buf[1024];
        const ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        req.append(buf, static_cast<size_t>(n));
      }
      {
        std::lock_guard<std::mutex> g(mu_);
        calls_.push_back(req.substr(0, req.find(" HTTP/")));
      }
      const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
      ::send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
      ::close(c);
    }
  }
  int fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mu_;
  std::vector<std::string> calls_;
};

TEST_F(ShardsProcess, UnderAgonesAShardIsReadyAllocatedReadyAgainAndShutDown) {
  SdkRecorder sdk;
  ASSERT_NO_FATAL_FAILURE(StartAll({{"AGONES_SDK_HTTP_PORT", std::to_string(sdk.Port())}}, false));
  ASSERT_NO_FATAL_FAILURE(FormRooms(2));
  ASSERT_NO_FATAL_FAILURE(Finish(0));
  // The room closes after its linger; the shard is then ready for the next one.
  auto withoutHealth = [&] {
    std::vector<std::string> out;
    for (const auto& c : sdk.Calls())
      if (c != "POST /health") out.push_back(c);
    return out;
  };
  for (int i = 0; i < 200 && withoutHealth().size() < 3; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  ASSERT_EQ(::kill(shardA.child->Pid(), SIGTERM), 0);
  EXPECT_EQ(shardA.child->Wait(std::chrono::seconds(20)), 0) << ReadFile(shardA.log);
  EXPECT_EQ(withoutHealth(),
            (std::vector<std::string>{"POST /ready", "POST /allocate", "POST /ready", "POST /shutdown"}));
  const auto all = sdk.Calls();
  EXPECT_GE(std::count(all.begin(), all.end(), "POST /health"), 1);
}

}  // namespace
