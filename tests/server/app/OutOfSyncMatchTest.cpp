// Two headless games through the server program, one of whose worlds is made to differ
// after step 45 (its first player's box moved by one ulp): the digests of frame 30 agree,
// those of frame 60 do not, and with two slots there is no majority, so the lobby marks both
// at frame 60 and nowhere before, tells both, and ends the match without points. The match
// record's digests then show, through `boxparty replay --verify`, which client had parted
// from the frames everybody got.
#include <chrono>
#include <filesystem>
#include <regex>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/server/app/ServerAndGames.h"

namespace {

namespace fs = std::filesystem;
constexpr auto ReadFile = &ServerAndGames::ReadFile;
constexpr auto Count = &ServerAndGames::Count;

TEST(OutOfSyncMatch, AWorldMadeToDifferIsMarkedAtTheFirstIntervalAfter) {
#if !defined(BP_GAME_BIN) || !defined(BP_NUDGED_GAME_BIN)
  GTEST_SKIP() << "the game is not built in this configuration";
#else
  ServerAndGames run("out-of-sync");
  ASSERT_TRUE(run.StartServer({"rooms.max_players=2", "rooms.match_seconds=8", "rooms.stages=[0]",
                               "rooms.fill_seconds=20", "rooms.digest_interval=30"}))
      << run.ServerLog();
  // Nobody moves; the lobby ends the match at frame 60, the worlds play on to their end.
  const std::string rest = R"(wait-object result 90
wait 2
quit
)";
  auto carol = run.Game("carol", ServerAndGames::Login("carol", "carol-Pw-1") + rest, {BP_NUDGED_GAME_BIN, "45"});
  auto dave = run.Game("dave", ServerAndGames::Login("dave", "dave-Pw-2") + rest, {BP_GAME_BIN});
  EXPECT_EQ(carol->Wait(std::chrono::seconds(240)), 0) << ReadFile(run.dir / "carol.out");
  EXPECT_EQ(dave->Wait(std::chrono::seconds(240)), 0) << ReadFile(run.dir / "dave.out");
  EXPECT_EQ(run.StopServer(), 0);

  const fs::path matches = run.data / "matches";
  auto room = nlohmann::json::parse(ReadFile(matches / "1.room.json"), nullptr, false);
  ASSERT_FALSE(room.is_discarded());
  EXPECT_EQ(room["digestInterval"], 30);
  const int carolSlot = room["playerNameList"][0] == "carol" ? 0 : 1;

  // Both slots marked at frame 60, no majority, nothing before; each client told once.
  const std::string log = run.ServerLog();
  EXPECT_EQ(Count(log, "out of sync at frame"), 2) << log;
  for (int slot : {0, 1})
    EXPECT_EQ(Count(log, "room 1: slot " + std::to_string(slot) + " out of sync at frame 60: digest "), 1) << log;
  EXPECT_EQ(Count(log, "no majority"), 2) << log;
  for (const char* who : {"carol", "dave"}) {
    const std::string gameLog = run.GameLog(who);
    EXPECT_EQ(Count(gameLog, "out of sync at frame"), 1) << who;
    EXPECT_EQ(Count(gameLog, "out of sync at frame 60: slot"), 1) << who;
  }
  auto result = nlohmann::json::parse(ReadFile(matches / "1.result.json"), nullptr, false);
  ASSERT_FALSE(result.is_discarded());
  EXPECT_EQ(result["endReason"], "out of sync");
  EXPECT_EQ(result["scores"], nlohmann::json::array({0, 0}));
  EXPECT_EQ(result["outOfSync"], nlohmann::json::array({0, 1}));

  // The record holds both slots' digests: equal at frame 30, apart at frame 60.
  const std::string digests = ReadFile(matches / "1.digests");
  std::map<std::pair<int, int>, std::string> byFrameSlot;
  const std::regex line("(?:^|\n)(\\d+) (\\d) ([0-9a-f]{16})(?: [0-9a-f]{16}){5}");
  for (std::sregex_iterator it(digests.begin(), digests.end(), line), end; it != end; ++it)
    byFrameSlot[{std::stoi((*it)[1]), std::stoi((*it)[2])}] = (*it)[3];
  ASSERT_TRUE(byFrameSlot.count({30, 0}) && byFrameSlot.count({30, 1}) && byFrameSlot.count({60, 0}) &&
              byFrameSlot.count({60, 1}))
      << digests;
  EXPECT_EQ((byFrameSlot[{30, 0}]), (byFrameSlot[{30, 1}]));
  EXPECT_NE((byFrameSlot[{60, 0}]), (byFrameSlot[{60, 1}]));

  // The replay of the frames agrees with Dave: Carol is the one who parted, at frame 60.
  const fs::path out = run.dir / "verify.txt";
  ChildProcess verify({BP_GAME_BIN, "replay", "--verify", (matches / "1").string(), "--level",
                       std::string(BP_SOURCE_DIR) + "/assets/stage/stage_0.json"},
                      {}, out.string());
  EXPECT_EQ(verify.Wait(std::chrono::seconds(60)), 1) << ReadFile(out);
  const std::string verdict = ReadFile(out);
  EXPECT_EQ(Count(verdict, "slot " + std::to_string(carolSlot) + " diverged at frame 60"), 1) << verdict;
  EXPECT_EQ(Count(verdict, "diverged"), 1) << verdict;
#endif
}

}  // namespace
