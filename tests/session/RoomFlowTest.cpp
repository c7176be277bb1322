// The room flow: the join block, the room description and its player list, the match scene
// loaded only once the room is described, the results view's rows, and the battle reports
// as the lobby receives them.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "bus/BusEvents.h"
#include "bus/JMsg.h"
#include "engine/scene/Object.h"
#include "engine/ui/Text.h"
#include "match/GameMono.h"
#include "net/NetMgr.h"
#include "net/wire/JoinBlock.h"
#include "net/wire/proto/BattleDataType.pb.h"
#include "session/CmdGame.h"
#include "session/RoomMgr.h"
#include "session/UserMgr.h"
#include "tests/session/SessionFixture.h"
#include "tests/support/TestLobbyServer.h"
#include "ui/UIGameOver.h"
#include "ui/UIMgr.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Starts each test on an empty scene with the shared managers put back to a known state, and
// builds the lobby's notifications by hand, so that most tests call RoomMgr's handlers directly
// with no connection.
class RoomFlowTest : public SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    GameMain::instance();
    SceneManager::StartEmptyScene("Views");
    // RoomMgr is one instance for the whole process, so players, results and join progress left by
    // an earlier test would otherwise still be there.
    RoomMgr& room = RoomMgr::instance();
    room.playerNameList.clear();
    room.lastBattleEndNotify.Clear();
    // Begins a new join, so that a description received in an earlier test does not count for this
    // one.
    room.OnJoinRequest();
    UserMgr::instance().OnRemoveSelf();
  }
  void TearDown() override {
    // The user is dropped while the engine still exists; the base class then takes that down.
    UserMgr::instance().OnRemoveSelf();
    SessionFixture::TearDown();
  }

  // The player count follows the names alone, so lists of unequal length can be passed on purpose:
  // three names and two ids give a count of 3.
  static jproto::RoomInfoNotify Room(std::vector<std::string> names, std::vector<std::string> uids) {
    jproto::RoomInfoNotify info;
    info.set_playercount(static_cast<int32_t>(names.size()));
    for (auto& n : names) info.add_playernamelist(n);
    for (auto& u : uids) info.add_playeruidlist(u);
    return info;
  }
  static jproto::JoinRoomNotify Join(int32_t token, uint32_t roomUid) {
    jproto::JoinRoomNotify join;
    join.set_token(token);
    join.set_roomuid(roomUid);
    return join;
  }
};

// The second case takes a negative token and a room id above the signed 32-bit maximum (4000000000
// against 2147483647), so a wrong integer type on either field shows up.
TEST_F(RoomFlowTest, TheJoinBlockIsTheLittleEndianLengthAndTheEncodedAuth) {
  struct Case {
    int32_t token;
    uint32_t room;
    Bytes want;
  } cases[] = {
      {0, 0, {0x00, 0x00, 0x00, 0x00}},
      {-7, 4000000000u, {0x11, 0x00, 0x00, 0x00, 0x08, 0xf9, 0xff, 0xff, 0xff, 0xff, 0xff,
                         0xff, 0xff, 0xff, 0x01, 0x10, 0x80, 0xd0, 0xac, 0xf3, 0x0e}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JoinBlock::Build(c.token, c.room), c.want) << c.token;
    // Described first, then joined, as in the usual order. The manager must then hold the same
    // bytes that JoinBlock::Build gives.
    RoomMgr::instance().HnadleRoomInfoNotify(Room({}, {}));
    RoomMgr::instance().HnadleJoinRoomNotify(Join(c.token, c.room));
    EXPECT_EQ(RoomMgr::instance().authBytes, c.want) << c.token;
  }
  // Printed as a signed number the id would read -294967296, so this also checks that the log
  // treats it as unsigned.
  EXPECT_TRUE(LoggedCount("roomuid:4000000000") > 0);
  // The search is for a part of a line, over all that was logged since SetUp, so "-7" must not
  // turn up in any line.
  EXPECT_EQ(LoggedCount("-7"), 0) << "the token is never logged";
}

TEST_F(RoomFlowTest, UnequalListsKeepThePlayersButTheDescriptionIsKept) {
  RoomMgr& room = RoomMgr::instance();
  room.HnadleRoomInfoNotify(Room({"ann", "bob"}, {"u1", "u2"}));
  ASSERT_EQ(room.playerNameList.size(), 2u);
  // Three names against two ids cannot be paired, so ann and bob must stay in the player list
  // while stage 2 is still taken over.
  auto odd = Room({"x", "y", "z"}, {"1", "2"});
  odd.set_stageid(2);
  room.HnadleRoomInfoNotify(odd);
  EXPECT_EQ(room.roomInfoNotify.stageid(), 2);
  ASSERT_EQ(room.playerNameList.size(), 2u);
  EXPECT_EQ(room.playerNameList[1].playerName, "bob");
  // Two players with one id: the first is found.
  room.HnadleRoomInfoNotify(Room({"first", "second"}, {"same", "same"}));
  EXPECT_EQ(room.FindBattlePlayerData("same").playerName, "first");
}

TEST_F(RoomFlowTest, TheMatchSceneWaitsForTheRoomDescriptionWhicheverComesFirst) {
  RoomMgr& room = RoomMgr::instance();
  // Joined before being described: nothing loads until the description arrives.
  room.OnJoinRequest();
  room.HnadleJoinRoomNotify(Join(1, 2));
  // Gives a load requested too early the frames to take effect; without them the next check would
  // pass even if the join alone had asked for the scene.
  Frames(3);
  EXPECT_EQ(SceneManager::activeSceneName(), "Views");
  room.HnadleRoomInfoNotify(Room({"ann"}, {"u1"}));
  Frames(3);
  EXPECT_EQ(SceneManager::activeSceneName(), "GameScene");

  // The usual order loads at the join.
  SceneManager::StartEmptyScene("Views");
  // A second join needs its own description. The scene was set back to Views first, so the
  // GameScene of the first half cannot satisfy the last check.
  room.OnJoinRequest();
  room.HnadleRoomInfoNotify(Room({"ann"}, {"u1"}));
  room.HnadleJoinRoomNotify(Join(1, 3));
  Frames(3);
  EXPECT_EQ(SceneManager::activeSceneName(), "GameScene");
}

TEST_F(RoomFlowTest, ResultsListTheTwoBestRoomPlayersAndTheLocalPlace) {
  RoomMgr& room = RoomMgr::instance();
  room.HnadleRoomInfoNotify(Room({"ann", "bob", "cy"}, {"u1", "u2", "u3"}));
  struct Entry {
    const char* uid;
    int score;
  };
  // Rows are ordered by score and the local player is known by name. In "3 and 7", u2 is bob with
  // 7 and takes the first row, u1 is ann with 3, so ann reads "No.2". Equal scores do not share a
  // place: the later entry is still second.
  struct Case {
    const char* name;
    std::vector<Entry> results;
    const char* self;               // null: nobody logged in
    std::vector<std::string> want;  // result, name0, txtScore0, name1, txtScore1
  } cases[] = {
      {"3 and 7", {{"u1", 3}, {"u2", 7}}, "ann", {"No.2", "bob", "7分", "ann", "3分"}},
      {"three entries, the local player third",
       {{"u1", 1}, {"u2", 5}, {"u3", 9}},
       "ann",
       {"No.3", "cy", "9分", "bob", "5分"}},
      {"equal scores keep the server's order", {{"u2", 4}, {"u1", 4}}, "ann", {"No.2", "bob", "4分", "ann", "4分"}},
      {"none", {}, "ann", {"", "", "", "", ""}},
      {"an unknown id is skipped", {{"u9", 99}, {"u1", 2}}, "ann", {"No.1", "ann", "2分", "", ""}},
      {"nobody logged in", {{"u1", 2}}, nullptr, {"", "ann", "2分", "", ""}},
      {"a lone player who scored nothing has no place", {{"u1", 0}}, "ann", {"—", "ann", "0分", "", ""}},
      {"nobody scored", {{"u2", 0}, {"u1", 0}}, "ann", {"—", "bob", "0分", "ann", "0分"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts without a user, or "nobody logged in" would still find ann from the case
    // before.
    UserMgr::instance().OnRemoveSelf();
    if (c.self) UserMgr::instance().SetUserSelf().name = c.self;
    jproto::BattleEndNotify end;
    for (const auto& e : c.results) {
      auto* s = end.add_resultlist();
      s->set_herouid(e.uid);
      s->set_score(e.score);
    }
    // The counter's address doubles as the listener's token. The listener must be removed before
    // the counter goes out of scope, because the lambda refers to it.
    int overs = 0;
    JMsg::instance().ListenMsg(GameEvent::GAME_OVER, MsgToken(&overs), [&] { ++overs; });
    // The count is checked with no frame run in between, so GAME_OVER has to be sent within this
    // call. The view opened below is handed no results and relies on what the manager kept.
    room.HandleBattleEndNotify(end);
    JMsg::instance().RemoveMsg(GameEvent::GAME_OVER, MsgToken(&overs));
    EXPECT_EQ(overs, 1);

    // A match host must exist for the view to fill itself.
    SceneManager::StartEmptyScene("Match");
    Object* hostObj = Object::Create("host");
    hostObj->AddComponent<GameMono>()->SetDebug(true);
    UIGameOver* view = UIMgr::instance().OpenUI<UIGameOver>();
    ASSERT_NE(view, nullptr);
    // The view fills its texts while frames run, so they are read only afterwards.
    Frames(2);
    std::vector<std::string> got = {view->result->text, view->name[0]->text, view->txtScore[0]->text,
                                    view->name[1]->text, view->txtScore[1]->text};
    EXPECT_EQ(got, c.want);
  }
}

TEST_F(RoomFlowTest, NextWithoutAUserDoesNothingButLog) {
  SceneManager::StartEmptyScene("Match");
  UIGameOver* view = UIMgr::instance().OpenUI<UIGameOver>();
  ASSERT_NE(view, nullptr);
  // Calls the button's handler directly; SetUp has already dropped the user.
  view->BtnNext();
  EXPECT_EQ(LoggedCount("next match: nobody is logged in"), 1);
  EXPECT_EQ(LoggedCount("Send pkg:JoinRoomRquest"), 0);
}

TEST_F(RoomFlowTest, ABattleReportReachesTheLobbyWithItsFieldsInPlace) {
  TestLobbyServer lobby;
  GameMain* root = GameMain::instance();
  ASSERT_NE(root->netMgr, nullptr);
  // Connecting takes real time, so the loop below keeps running frames with short pauses and gives
  // up after ten seconds instead of hanging.
  root->netMgr->Conn("127.0.0.1", lobby.Port());
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!root->netMgr->IsConnected() && std::chrono::steady_clock::now() < deadline) {
    Frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(root->netMgr->IsConnected());

  // The command: the value second, the frame counter last. From another thread, as the
  // catch-up worker reports.
  std::thread worker([] { CmdGame::SendBattleEvent(BATTLE_EVENT::GetScore, 5, 1, 300); });
  // Joined before the host reports, which fixes the order of the two reports checked below.
  worker.join();
  // The host's report: the value last.
  SceneManager::StartEmptyScene("Match");
  // Here 900 is the frame counter, passed third, whereas the command above takes its counter, 300,
  // last.
  GameMono* host = Object::Create("host")->AddComponent<GameMono>();
  host->SendBattleEvent(BATTLE_EVENT::TimeOver, 0, 900, 0);

  std::vector<jproto::BattleEventReportRequest> got;
  deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (got.size() < 2 && std::chrono::steady_clock::now() < deadline) {
    // Each pass reads the connection's whole packet list again, so the reports found earlier are
    // cleared first or they would count twice.
    got.clear();
    for (const auto& p : lobby.Packets(0)) {
      if (p.id() != static_cast<int32_t>(PKT_TYPE::BattleEventReportRequest)) continue;
      got.emplace_back().ParseFromString(p.data());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Stops here if a report is absent, since the lines below index both entries.
  ASSERT_EQ(got.size(), 2u);
  // The command's 5, 1 and 300 all differ, so any two swapped fields would fail one of these
  // checks.
  EXPECT_EQ(got[0].event(), jproto::BATTLE_EVENT_GET_SCORE);
  EXPECT_EQ(got[0].playeridx(), 1);
  EXPECT_EQ(got[0].timeidx(), 300);
  EXPECT_EQ(got[0].eventival(), 5);
  EXPECT_EQ(got[1].event(), jproto::BATTLE_EVENT_TIME_OVER);
  EXPECT_EQ(got[1].playeridx(), 0);
  EXPECT_EQ(got[1].timeidx(), 900);
  EXPECT_EQ(got[1].eventival(), 0);
}

}  // namespace
