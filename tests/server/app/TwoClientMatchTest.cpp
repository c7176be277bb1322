// Two players end to end: the server program and two headless games, each with its own data
// folder, play a whole match through lobby and relay. Alice types a chat line and goes back
// to the main menu after the results; Bob presses "next" and gets a room of his own. Generous
// time-outs and no timing asserts: it must pass on a loaded 2-core machine.
#include <chrono>
#include <filesystem>
#include <regex>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include "tests/server/app/ServerAndGames.h"

namespace {

namespace fs = std::filesystem;
constexpr auto ReadFile = &ServerAndGames::ReadFile;
constexpr auto Count = &ServerAndGames::Count;

TEST(TwoClientMatch, AliceAndBobPlayThroughTheServer) {
#if !defined(BP_GAME_BIN)
  GTEST_SKIP() << "the game is not built in this configuration";
#else
  ServerAndGames run("two-clients");
  const fs::path& dir = run.dir;
  const fs::path& data = run.data;
  // A long fill time keeps the two in one room however slowly either starts; Bob's second
  // room (of one) forms after it.
  ASSERT_TRUE(
      run.StartServer({"rooms.max_players=2", "rooms.match_seconds=8", "rooms.stages=[0]", "rooms.fill_seconds=20"}))
      << run.ServerLog();

  const std::string alicePwd = "alice-Secret-1", bobPwd = "bob-Secret-2";
  const std::string aliceScript = ServerAndGames::Login("alice", alicePwd) + R"(key down d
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
)";
  const std::string bobScript = ServerAndGames::Login("bob", bobPwd) + R"(key down a
wait 2
key up a
wait-object result 90
wait 2
click btnNext
# A room of one forms after the fill time and the match scene loads again.
wait 35
quit
)";
  auto alice = run.Game("alice", aliceScript, {BP_GAME_BIN});
  auto bob = run.Game("bob", bobScript, {BP_GAME_BIN});
  EXPECT_EQ(alice->Wait(std::chrono::seconds(240)), 0) << ReadFile(dir / "alice.out");
  EXPECT_EQ(bob->Wait(std::chrono::seconds(240)), 0) << ReadFile(dir / "bob.out");
  EXPECT_EQ(run.StopServer(), 0);

  const std::string log = run.ServerLog();
  const std::string aliceLog = run.GameLog("alice");
  const std::string bobLog = run.GameLog("bob");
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
  std::map<std::string, std::pair<std::string, int> > accounts;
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
  // Both clients reported their worlds' digests; they agreed with each other and agree with
  // the replay of the recorded frames. (The report of the last frame of the one whose
  // TimeOver ended the match comes after the end, too late for the record.)
  EXPECT_EQ(Count(log, "out of sync"), 0) << log;
  const std::string digests = ReadFile(data / "matches" / "1.digests");
  EXPECT_EQ(Count(digests, "\n210 0 "), 1) << digests;
  EXPECT_EQ(Count(digests, "\n210 1 "), 1) << digests;
  const fs::path verified = dir / "verify.txt";
  ChildProcess verify({BP_GAME_BIN, "replay", "--verify", (data / "matches" / "1").string(), "--level",
                       std::string(BP_SOURCE_DIR) + "/assets/stage/stage_0.json"},
                      {}, verified.string());
  EXPECT_EQ(verify.Wait(std::chrono::seconds(60)), 0) << ReadFile(verified);
  EXPECT_EQ(Count(ReadFile(verified), "digests of 2 slots agree over 240 frames"), 1) << ReadFile(verified);
#endif
}

}  // namespace
