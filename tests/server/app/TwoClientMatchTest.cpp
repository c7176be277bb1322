// Two players end to end: the server program and two headless games, each with its own data
// folder, play a whole match through lobby and relay. Alice types a chat line and goes back
// to the main menu after the results; Bob presses "next" and gets a room of his own. Generous
// time-outs and no timing asserts: it must pass on a loaded 2-core machine.
#include <signal.h>
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include <nlohmann/json.hpp>

#include "tests/support/ChildProcess.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

constexpr const char* kLogin = R"(wait-scene LoginScene 30
wait-object nameInput 30
type nameInput {name}
type pwdInput {pwd}
type ipInput 127.0.0.1
click btnLogin
wait-scene MainScene 60
wait-object btnJoin 30
# The user data follows the login result: join once it is there.
wait 3
click btnJoin
wait-scene GameScene 90
)";

std::string Fill(std::string s, const std::string& name, const std::string& pwd) {
  s = std::regex_replace(s, std::regex("\\{name\\}"), name);
  return std::regex_replace(s, std::regex("\\{pwd\\}"), pwd);
}

TEST(TwoClientMatch, AliceAndBobPlayThroughTheServer) {
#if !defined(BP_GAME_BIN)
  GTEST_SKIP() << "the game is not built in this configuration";
#else
  const fs::path dir = fs::path(::testing::TempDir()) / ("two-clients-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path data = dir / "server-data";

  std::vector<std::string> argv{BP_SERVER_BIN, "--data-dir", data.string(), "--ready-file",
                                (dir / "ready.json").string()};
  // A long fill time keeps the two in one room however slowly either starts; Bob's second
  // room (of one) forms after it.
  for (const char* k : {"lobby.port=0", "relay.port=0", "ping.port=0", "http.port=0", "rooms.max_players=2",
                        "rooms.match_seconds=8", "rooms.stages=[0]", "rooms.fill_seconds=20"}) {
    argv.push_back("--set");
    argv.push_back(k);
  }
  ChildProcess server(argv, {}, (dir / "server.log").string());
  nlohmann::json ready;
  for (int i = 0; i < 600 && ready.is_null(); ++i) {
    std::ifstream in(dir / "ready.json");
    if (in) {
      auto j = nlohmann::json::parse(in, nullptr, false);
      if (!j.is_discarded()) ready = j;
    }
    if (ready.is_null()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_FALSE(ready.is_null()) << ReadFile(dir / "server.log");
  const std::string http = "http://127.0.0.1:" + std::to_string(ready["http"].get<int>());

  const std::string alicePwd = "alice-Secret-1", bobPwd = "bob-Secret-2";
  WriteFile(dir / "alice.script", Fill(kLogin, "alice", alicePwd) + R"(key down d
wait 1
key up d
key down w
wait 1
key up w
click btnChat
type input hello-bob
click btnCommit
wait-object result 90
wait 2
click btnBack
wait-scene MainScene 60
wait 2
quit
)");
  WriteFile(dir / "bob.script", Fill(kLogin, "bob", bobPwd) + R"(key down a
wait 2
key up a
wait-object result 90
wait 2
click btnNext
# A room of one forms after the fill time and the match scene loads again.
wait 35
quit
)");
  auto game = [&](const std::string& who) {
    std::vector<std::string> a{BP_GAME_BIN, "--headless", "--script", (dir / (who + ".script")).string(),
                               "--data-dir", (dir / who).string()};
    for (const std::string& s :
         {"VERSION_CHECK_URL=" + http + "/update", "REPORT_URL=" + http + "/report", "WEB_URL=" + http + "/",
          "PAY=" + http + "/pay", "GAME_SVR_PORT=" + std::to_string(ready["lobby"].get<int>()),
          "RELAY_SVR_PORT=" + std::to_string(ready["relay"].get<int>()),
          "PING_PORT=" + std::to_string(ready["ping"].get<int>())}) {
      a.push_back("--set");
      a.push_back(s);
    }
    return std::make_unique<ChildProcess>(a, std::map<std::string, std::string>{{"BOXPARTY_START_SCENE", ""}},
                                          (dir / (who + ".out")).string());
  };
  auto alice = game("alice");
  auto bob = game("bob");
  EXPECT_EQ(alice->Wait(std::chrono::seconds(240)), 0) << ReadFile(dir / "alice.out");
  EXPECT_EQ(bob->Wait(std::chrono::seconds(240)), 0) << ReadFile(dir / "bob.out");
  ::kill(server.Pid(), SIGTERM);
  EXPECT_EQ(server.Wait(std::chrono::seconds(20)), 0);

  const std::string log = ReadFile(dir / "server.log");
  const std::string aliceLog = ReadFile(dir / "alice" / "state" / "boxparty.log");
  const std::string bobLog = ReadFile(dir / "bob" / "state" / "boxparty.log");
  // One room of two, then Bob's room of one, which his match scene joined.
  EXPECT_EQ(Count(log, "room 1 formed: stage 0, 2 players"), 1) << log;
  EXPECT_EQ(Count(log, "players: \"alice\", \"bob\"") + Count(log, "players: \"bob\", \"alice\""), 1);
  EXPECT_EQ(Count(log, "room 2 formed: stage 0, 1 players: \"bob\""), 1) << log;
  EXPECT_EQ(Count(log, "admitted to room 2 slot 0"), 1) << log;
  // Both saw the time run out at step 240, both got the results, Bob got Alice's chat line.
  auto result = nlohmann::json::parse(ReadFile(data / "matches" / "1.result.json"), nullptr, false);
  ASSERT_FALSE(result.is_discarded());
  EXPECT_EQ(result["endReason"], "time over");
  std::map<int, int> timeOver;
  for (const auto& e : result["events"])
    if (e["event"] == "TimeOver") timeOver[e["playerIdx"].get<int>()] = e["timeIdx"].get<int>();
  EXPECT_EQ(timeOver, (std::map<int, int>{{0, 240}, {1, 240}}));
  EXPECT_EQ(Count(aliceLog, "recv:BattleEndNotify"), 1);
  EXPECT_GE(Count(bobLog, "recv:BattleEndNotify"), 1);
  EXPECT_GE(Count(bobLog, "recv:ChatNotify"), 1);

  // Alice's last user data line shows her total as the database holds it, and the database
  // holds Argon2id hashes; no password is in any file or log.
  std::string lastTotal;
  const std::regex userLine("userSelf upt:name:alice score:(-?\\d+)");
  for (std::sregex_iterator it(aliceLog.begin(), aliceLog.end(), userLine), end; it != end; ++it) lastTotal = (*it)[1];
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((data / "accounts.db").string().c_str(), &db), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, "SELECT name, pwhash, score FROM accounts ORDER BY name", -1, &s, nullptr);
  std::map<std::string, std::pair<std::string, int>> accounts;
  while (sqlite3_step(s) == SQLITE_ROW)
    accounts[reinterpret_cast<const char*>(sqlite3_column_text(s, 0))] = {
        reinterpret_cast<const char*>(sqlite3_column_text(s, 1)), sqlite3_column_int(s, 2)};
  sqlite3_finalize(s);
  sqlite3_close(db);
  ASSERT_EQ(accounts.size(), 2u);
  EXPECT_EQ(lastTotal, std::to_string(accounts["alice"].second));
  for (const auto& [name, a] : accounts) EXPECT_EQ(a.first.rfind("$argon2id$", 0), 0u) << name;
  for (const auto& f : fs::recursive_directory_iterator(dir)) {
    if (!f.is_regular_file() || f.path().extension() == ".script") continue;
    const std::string text = ReadFile(f.path());
    EXPECT_EQ(text.find(alicePwd), std::string::npos) << f.path();
    EXPECT_EQ(text.find(bobPwd), std::string::npos) << f.path();
  }

  // The recorded match replays: each slot's run prints the events its client reported.
  for (int slot = 0; slot < 2; ++slot) {
    const fs::path out = dir / ("replay" + std::to_string(slot) + ".txt");
    ChildProcess replay({BP_GAME_BIN, "replay", "--level", std::string(BP_SOURCE_DIR) + "/assets/stage/stage_0.json",
                         "--room", (data / "matches" / "1.room.json").string(), "--frames",
                         (data / "matches" / "1.frames").string(), "--local-player", std::to_string(slot), "--dump"},
                        {}, out.string());
    EXPECT_EQ(replay.Wait(std::chrono::seconds(60)), 0);
    const std::string dump = ReadFile(out);
    EXPECT_EQ(Count(dump, "e TimeOver " + std::to_string(slot) + " 240"), 1) << "slot " << slot;
    for (const auto& e : result["events"]) {
      if (e["event"] != "GetScore" || e["reporter"] != slot) continue;
      EXPECT_GE(Count(dump, "e GetScore " + std::to_string(e["playerIdx"].get<int>()) + " " +
                                std::to_string(e["timeIdx"].get<int>())),
                1);
    }
  }
  // Kept when something failed, for the logs.
  if (!::testing::Test::HasFailure()) fs::remove_all(dir);
#endif
}

}  // namespace
