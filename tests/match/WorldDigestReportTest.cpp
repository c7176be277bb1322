// The world digests a client reports to the lobby: only when the room asks for them, every
// interval of frames, the same whether the frames were stepped on the main thread or in a
// catch-up run, and the same as a replay of those frames computes; and the lobby's notice
// that the client went out of sync.
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>

#include "app/ReplayCommand.h"
#include "bus/JMsg.h"
#include "net/NetMgr.h"
#include "net/wire/proto/BattleDataType.pb.h"
#include "relay/Relay.h"
#include "sim/World.h"
#include "sim/level/LevelLoader.h"
#include "tests/match/MatchFixture.h"
#include "tests/support/TestLobbyServer.h"
#include "ui/UIMgr.h"
#include "ui/UIOutOfSync.h"

namespace {

constexpr int kFrames = 90;
constexpr int32_t kDigestType = 222;  // WorldDigestReportRequest

class WorldDigestReportTest : public MatchFixture {
 protected:
  void Connect(TestLobbyServer& lobby) {
    NetMgr* net = GameMain::instance()->netMgr;
    ASSERT_NE(net, nullptr);
    net->Conn("127.0.0.1", lobby.Port());
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!net->IsConnected() && std::chrono::steady_clock::now() < deadline) {
      Frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(net->IsConnected());
  }

  // Plays kFrames frames of both slots running right, either a few at a time (each stepped
  // on the main thread) or all at once (a catch-up run on the relay's worker).
  void Play(GameMono* host, bool catchUp) {
    socket->Push({0});
    Frames(2);
    if (catchUp) socket->Push(FramesOf(kFrames, 2, 0x02));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The world is read only while no catch-up run owns it.
    while ((host->IsSync() || host->w->updateIdx < kFrames) && std::chrono::steady_clock::now() < deadline) {
      if (!catchUp && Relay::debugPkgCount.load() == 0) socket->Push(FramesOf(1, 2, 0x02));
      Frames(1);
      if (catchUp) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (int i = 0; i < 200 && host->IsSync(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Frames(3);
  }

  // The digest reports the lobby has received by frame, after letting the sends go out.
  static std::map<int, jproto::WorldDigestReportRequest> Reports(TestLobbyServer& lobby, int conn, size_t want) {
    std::map<int, jproto::WorldDigestReportRequest> got;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(want ? 10 : 1);
    while (std::chrono::steady_clock::now() < deadline) {
      got.clear();
      for (const auto& p : lobby.Packets(conn)) {
        if (p.id() != kDigestType) continue;
        jproto::WorldDigestReportRequest r;
        r.ParseFromString(p.data());
        got[r.frameidx()] = r;
      }
      if (want > 0 && got.size() >= want) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return got;
  }
};

TEST_F(WorldDigestReportTest, DigestsGoOnlyWhereTheRoomAsksAndAgreeAcrossThreadsAndWithAReplay) {
  struct Case {
    const char* name;
    int interval;
    bool catchUp;
  };
  const Case cases[] = {
      {"no interval, main thread", 0, false},
      {"no interval, catch-up", 0, true},
      {"every 30 frames, main thread", 30, false},
      {"every 30 frames, catch-up", 30, true},
  };
  // What a replay of the same frames computes every 30 steps, on a world of its own.
  jproto::RoomInfoNotify room = Room(2);
  room.set_roomuid(77);
  auto level = LevelLoader::Load(std::string(BP_SOURCE_DIR) + "/assets/stage/stage_0.json");
  ASSERT_TRUE(level);
  std::string frames(static_cast<size_t>(kFrames * 2), '\x02');
  std::FILE* out = std::tmpfile();
  ASSERT_EQ(ReplayCommand::Play(*level, room, frames, 0, true, false, false, 30, out), 0);
  std::rewind(out);
  std::map<int, uint64_t> replayed;
  int step = 0;
  unsigned long long digest = 0;
  while (std::fscanf(out, "digest %d %llx\n", &step, &digest) == 2) replayed[step] = digest;
  std::fclose(out);
  ASSERT_EQ(replayed.size(), 3u);

  TestLobbyServer lobby;
  int conn = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Connect(lobby);
    ASSERT_TRUE(lobby.WaitForConnections(conn + 1));
    room.set_digestinterval(c.interval);
    GameMono* host = StartHost(false, room);
    ASSERT_TRUE(host->isReady);
    int runs = 0;
    JMsg::instance().ListenMsg(GameEvent::SYNC_BEGIN, MsgToken(&runs), [&runs] { ++runs; });
    Play(host, c.catchUp);
    JMsg::instance().RemoveMsg(GameEvent::SYNC_BEGIN, MsgToken(&runs));
    ASSERT_EQ(host->w->updateIdx, kFrames);
    EXPECT_EQ(runs > 0, c.catchUp) << "the frames were stepped where the case says";
    auto got = Reports(lobby, conn, c.interval ? 3 : 0);
    if (c.interval == 0) {
      // A lobby that never sets the interval never sees the new packet: every packet the
      // client sent is of a type the schema had before.
      for (const auto& p : lobby.Packets(conn)) EXPECT_LT(p.id(), kDigestType) << "packet type " << p.id();
      EXPECT_TRUE(got.empty());
    } else {
      ASSERT_EQ(got.size(), 3u);
      for (auto& [frame, r] : got) {
        EXPECT_EQ(r.roomuid(), 77u);
        EXPECT_EQ(r.sections_size(), 5);
        EXPECT_EQ(r.digest(), replayed[frame]) << "frame " << frame;
      }
    }
    // The next case's host comes on the same object; this one lets go of its world.
    host->OnDestroy();
    ++conn;
  }
}

TEST_F(WorldDigestReportTest, TheLobbysOutOfSyncNoticeShowsTheMarkAndLogsTheFrame) {
  TestLobbyServer lobby;
  Connect(lobby);
  jproto::RoomInfoNotify room = Room(2);
  room.set_roomuid(8);
  room.set_digestinterval(30);
  GameMono* host = StartHost(false, room);
  ASSERT_TRUE(host->isReady);
  // A late notice about another room first: nothing to show.
  jproto::OutOfSyncNotify stale;
  stale.set_roomuid(7);
  stale.set_frameidx(30);
  lobby.SendPacket(0, 10031, stale.SerializeAsString());
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (LoggedCount("out-of-sync notice for room 7 ignored") == 0 && std::chrono::steady_clock::now() < until) {
    Frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(LoggedCount("out-of-sync notice for room 7 ignored"), 1);
  EXPECT_FALSE(host->isOutOfSync);
  jproto::OutOfSyncNotify notice;
  notice.set_roomuid(8);
  notice.set_frameidx(60);
  notice.set_playeridx(1);
  notice.set_digest(0x1234);
  notice.set_majoritydigest(0xabcd);
  lobby.SendPacket(0, 10031, notice.SerializeAsString());
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!host->isOutOfSync && std::chrono::steady_clock::now() < deadline) {
    Frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(host->isOutOfSync);
  EXPECT_TRUE(Logged("out of sync at frame 60: slot 1 reported 0000000000001234, the room 000000000000abcd"));
  bool shown = false;
  for (UIBase* v : UIMgr::instance().uiList) shown = shown || (dynamic_cast<UIOutOfSync*>(v) && !v->isDestroy);
  EXPECT_TRUE(shown) << "the mark is on the screen";
  Object* text = Object::FindInScene("mark");
  ASSERT_NE(text, nullptr);
}

}  // namespace
