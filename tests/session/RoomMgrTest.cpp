// The room's players by lobby id.
#include <gtest/gtest.h>

#include "session/RoomMgr.h"

namespace {

TEST(RoomMgr, FindBattlePlayerDataGivesTheFirstExactMatchOrAnEmptyRecord) {
  RoomMgr& room = RoomMgr::instance();
  // Two players share "u1", so expecting "ann" and not "ann2" shows that the earlier entry wins;
  // eve's empty uid makes a lookup of "" a real match.
  room.playerNameList = {{"ann", "u1"}, {"bob", "u2"}, {"ann2", "u1"}, {"eve", ""}};
  struct Case {
    const char* uid;
    const char* name;
  };
  for (Case c :
       {Case{"u1", "ann"}, Case{"u2", "bob"}, Case{"U1", ""}, Case{"u", ""}, Case{"u1 ", ""}, Case{"", "eve"}}) {
    SCOPED_TRACE(c.uid);
    BATTLE_PLAYER_DATA found = room.FindBattlePlayerData(c.uid);
    EXPECT_EQ(found.playerName, c.name);
    if (std::string(c.name).empty()) EXPECT_EQ(found.playerUid, "");
  }
  // The room outlives the test, so its list is emptied.
  room.playerNameList.clear();
  EXPECT_EQ(room.FindBattlePlayerData("u1").playerName, "");
}

}  // namespace
