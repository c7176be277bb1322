#include <nlohmann/json.hpp>

#include "net/wire/proto/BattleDataType.pb.h"
#include "net/wire/proto/HeartDataType.pb.h"
#include "net/wire/proto/chatDataType.pb.h"
#include "tests/server/LobbyFixture.h"

namespace {

class LobbyRooms : public LobbyFixture {
 protected:
  std::vector<std::unique_ptr<LobbyTestClient>> Players(int n) {
    std::vector<std::unique_ptr<LobbyTestClient>> out;
    for (int i = 0; i < n; ++i) {
      out.push_back(std::make_unique<LobbyTestClient>(port));
      EXPECT_EQ(Login(*out.back(), "p" + std::to_string(i), "pw"), jproto::AUTH_OK);
    }
    return out;
  }
  // Joins and waits until the lobby has handled it.
  static void Join(LobbyTestClient& c) {
    c.Send(jproto::JOIN_ROOM_RQUEST, jproto::JoinRoomRequest());
    EXPECT_TRUE(c.Sync());
  }
  // The room description, then the join notice, with nothing between them.
  static std::pair<jproto::RoomInfoNotify, jproto::JoinRoomNotify> Joined(LobbyTestClient& c) {
    auto info = c.RecvType(jproto::ROOM_INFO_NOTIFY);
    auto join = c.RecvType(jproto::JOIN_ROOM_NOTIFY);
    EXPECT_TRUE(info && join);
    if (!info || !join) return {};
    EXPECT_EQ(join->seq, info->seq + 1) << "the description first, the join notice right after it";
    return {info->As<jproto::RoomInfoNotify>(), join->As<jproto::JoinRoomNotify>()};
  }
  static void Report(LobbyTestClient& c, int event, int p, int t) {
    jproto::BattleEventReportRequest r;
    r.set_event(static_cast<jproto::BATTLE_EVENT>(event));
    r.set_playeridx(p);
    r.set_timeidx(t);
    c.Send(jproto::BATTLE_EVENT_REPORT_REQUEST, r);
  }
  static void Digest(LobbyTestClient& c, uint32_t uid, int frame, uint64_t digest) {
    jproto::WorldDigestReportRequest r;
    r.set_roomuid(uid);
    r.set_frameidx(frame);
    r.set_digest(digest);
    c.Send(jproto::WORLD_DIGEST_REPORT_REQUEST, r);
  }
  void Admit(uint32_t uid, int slot) {
    OnLobby([&] { lobby->OnSlotAdmitted(uid, slot); });
  }
  // Starts the lobby with rooms of `n` and matches of 8 s, logs in `n` players, puts them
  // in one room and admits every slot: the room's description.
  jproto::RoomInfoNotify AdmittedRoom(int n, std::vector<std::unique_ptr<LobbyTestClient>>& p) {
    config.rooms.maxPlayers = n;
    config.rooms.matchSeconds = 8;
    Start();
    p = Players(n);
    for (auto& c : p) Join(*c);
    jproto::RoomInfoNotify info;
    for (auto& c : p) info = Joined(*c).first;
    for (int s = 0; s < n; ++s) Admit(info.roomuid(), s);
    return info;
  }
  size_t Opened() {
    std::lock_guard<std::mutex> lock(relay->mutex);
    return relay->opened.size();
  }
};

TEST_F(LobbyRooms, FullRoomFormsAtOnceInQueueOrderWithInfoBeforeJoin) {
  config.rooms.maxPlayers = 3;
  config.rooms.stages = {4, 5};
  Start();
  auto p = Players(4);
  Join(*p[2]);
  Join(*p[2]);  // a second join while waiting changes nothing
  for (int i : {0, 1, 3}) Join(*p[i]);
  std::vector<int32_t> tokens;
  jproto::RoomInfoNotify info;
  for (int i : {2, 0, 1}) {
    auto [in, join] = Joined(*p[i]);
    info = in;
    tokens.push_back(join.token());
    EXPECT_EQ(join.roomuid(), in.roomuid());
  }
  EXPECT_EQ(info.playercount(), 3);
  EXPECT_EQ(std::vector<std::string>(info.playernamelist().begin(), info.playernamelist().end()),
            (std::vector<std::string>{"p2", "p0", "p1"}));
  EXPECT_EQ(info.playeruidlist(0), "3");  // account ids in decimal, by slot
  EXPECT_EQ(info.stageid(), 4);
  EXPECT_EQ(info.matchtimemax(), 120);
  EXPECT_EQ(info.ival1(), 20);
  EXPECT_EQ(info.ival2(), 30);
  EXPECT_GE(info.randidx(), 0);
  EXPECT_LT(info.randidx(), 1000);
  EXPECT_EQ(tokens, (std::vector<int32_t>{1000, 1001, 1002}));
  EXPECT_EQ(Stats().queued, 1);
  EXPECT_TRUE(p[3]->Quiet(50));
}

TEST_F(LobbyRooms, FillTimeFormsASmallerRoomFromTheOldestWaiter) {
  config.rooms.maxPlayers = 4;
  config.rooms.minPlayers = 2;
  Start();
  auto p = Players(3);
  Join(*p[0]);
  OnLobby([] {});
  Advance(4000);
  EXPECT_EQ(Opened(), 0u) << "min_players not reached";
  Join(*p[1]);
  OnLobby([] {});
  Advance(999);
  EXPECT_EQ(Opened(), 0u);
  Advance(1);  // 5 s after the oldest waiter
  EXPECT_EQ(Opened(), 1u);
  auto [info, join] = Joined(*p[0]);
  EXPECT_EQ(info.playercount(), 2);
  Joined(*p[1]);
  // The next stage comes round, and a lone waiter below min_players keeps waiting.
  Join(*p[2]);
  Advance(10000);
  EXPECT_EQ(Opened(), 1u);
}

TEST_F(LobbyRooms, RoomLimitMakesTheQueueWait) {
  config.rooms.maxPlayers = 1;
  config.rooms.maxRooms = 1;
  Start();
  auto p = Players(2);
  Join(*p[0]);
  Join(*p[1]);
  auto [info, join] = Joined(*p[0]);
  OnLobby([] {});
  EXPECT_EQ(Stats().queued, 1);
  // The first room ends (a TimeOver from its only player), and the second forms.
  relay->SetFrames(info.roomuid(), 120 * 30);
  Admit(info.roomuid(), 0);
  Report(*p[0], jproto::BATTLE_EVENT_TIME_OVER, 0, 120 * 30);
  EXPECT_TRUE(p[0]->RecvType(jproto::BATTLE_END_NOTIFY).has_value());
  Joined(*p[1]);
}

TEST_F(LobbyRooms, BattleEndScoresRecipientsAndTotals) {
  LogLines log;
  std::vector<std::unique_ptr<LobbyTestClient>> p;
  const jproto::RoomInfoNotify info = AdmittedRoom(3, p);
  const uint32_t uid = info.roomuid();
  relay->SetFrames(uid, 200);
  // Two of the three agree on each score (slot 1 first); player 2 reports another step.
  for (int i : {0, 1}) Report(*p[i], jproto::BATTLE_EVENT_GET_SCORE, 1, 120);
  for (int i : {1, 0}) Report(*p[i], jproto::BATTLE_EVENT_GET_SCORE, 0, 150);
  Report(*p[2], jproto::BATTLE_EVENT_GET_SCORE, 0, 151);  // suspected desync
  EXPECT_TRUE(p[2]->Sync());
  // Player 2 leaves the room: no results for it, and it is not waited for.
  Join(*p[2]);
  OnLobby([] {});
  relay->SetFrames(uid, 240);
  Report(*p[0], jproto::BATTLE_EVENT_TIME_OVER, 0, 240);
  EXPECT_TRUE(p[0]->Quiet(50)) << "player 1 has not seen the time run out yet";
  Report(*p[1], jproto::BATTLE_EVENT_TIME_OVER, 1, 240);
  for (int i : {0, 1}) {
    auto end = p[i]->RecvType(jproto::BATTLE_END_NOTIFY);
    ASSERT_TRUE(end) << i;
    auto e = end->As<jproto::BattleEndNotify>();
    ASSERT_EQ(e.resultlist_size(), 3);
    EXPECT_EQ(e.resultlist(0).herouid(), info.playeruidlist(0));
    EXPECT_EQ(e.resultlist(0).score(), 20);
    EXPECT_EQ(e.resultlist(1).score(), 30);
    EXPECT_EQ(e.resultlist(2).score(), 0);
    auto user = p[i]->RecvType(jproto::USER_DATA_NOTIFY);
    ASSERT_TRUE(user);
    EXPECT_EQ(user->As<jproto::UserDataNotify>().score(), i == 0 ? 20 : 30);
  }
  EXPECT_EQ(log.Count("suspected desync"), 1);
  // Reports for the ended room change nothing; the relay was told, with the record.
  Report(*p[0], jproto::BATTLE_EVENT_TIME_OVER, 0, 240);
  EXPECT_TRUE(p[0]->Sync());
  std::vector<uint32_t> destroyed;
  std::vector<std::string> results;
  {
    std::lock_guard<std::mutex> lock(relay->mutex);
    destroyed = relay->destroyed;
    results = relay->results;
  }
  ASSERT_EQ(destroyed, std::vector<uint32_t>{uid});
  ASSERT_EQ(results.size(), 1u);
  auto record = nlohmann::json::parse(results[0]);
  EXPECT_EQ(record["scores"], nlohmann::json::array({20, 30, 0}));
  EXPECT_EQ(record["endReason"], "time over");
  EXPECT_EQ(record["events"].size(), 7u);
  // A new login sees the total from the database.
  jproto::UserDataNotify user;
  LobbyTestClient again(port);
  EXPECT_EQ(Login(again, "p1", "pw", false, &user), jproto::AUTH_OK);
  EXPECT_EQ(user.score(), 30);
}

TEST_F(LobbyRooms, LostRelayConnectionsAndTheFrameLimitEndTheMatch) {
  config.rooms.maxPlayers = 2;
  config.rooms.matchSeconds = 8;
  Start();
  auto p = Players(2);
  for (auto& c : p) Join(*c);
  uint32_t uid = Joined(*p[0]).first.roomuid();
  Joined(*p[1]);
  Admit(uid, 0);
  Admit(uid, 1);
  relay->SetFrames(uid, 240);
  Report(*p[0], jproto::BATTLE_EVENT_TIME_OVER, 0, 240);
  OnLobby([] {});
  // Slot 1's relay connection closes: it is no longer waited for.
  OnLobby([&] {
    jproto::BattleLostConnOperate op;
    op.set_lostplayeridx(1);
    op.set_lostplayerroomid(uid);
    lobby->OnSlotLost(op);
  });
  EXPECT_TRUE(p[0]->RecvType(jproto::BATTLE_END_NOTIFY).has_value());
  EXPECT_TRUE(p[1]->RecvType(jproto::BATTLE_END_NOTIFY).has_value()) << "still logged in and in the room";

  // Next room: nobody reports; the frame limit (match length + 5 s) ends it on a tick.
  for (auto& c : p) Join(*c);
  uid = Joined(*p[0]).first.roomuid();
  Joined(*p[1]);
  Admit(uid, 0);
  relay->SetFrames(uid, 240 + 149);
  Advance(1);
  EXPECT_FALSE(p[0]->RecvType(jproto::BATTLE_END_NOTIFY, 100).has_value());
  relay->SetFrames(uid, 240 + 150);
  Advance(1);
  EXPECT_TRUE(p[0]->RecvType(jproto::BATTLE_END_NOTIFY).has_value());
}

TEST_F(LobbyRooms, RelayTimeOutEndsTheRoomWithoutResults) {
  config.rooms.maxPlayers = 1;
  Start();
  auto p = Players(1);
  Join(*p[0]);
  uint32_t uid = Joined(*p[0]).first.roomuid();
  OnLobby([&] {
    jproto::RelayTimeOutOperate op;
    op.set_roomuid(uid);
    lobby->OnRelayTimeOut(op);
  });
  EXPECT_EQ(Stats().rooms, 0);
  EXPECT_TRUE(p[0]->Quiet(50));
  std::lock_guard<std::mutex> lock(relay->mutex);
  EXPECT_TRUE(relay->destroyed.empty()) << "the relay has ended it already";
}

// Two clients whose worlds part at frame 60: no majority, both are told and marked, and the
// match ends at once without points (a score settled before included).
TEST_F(LobbyRooms, TwoWorldsThatPartEndTheMatchWithoutPoints) {
  LogLines log;
  std::vector<std::unique_ptr<LobbyTestClient>> p;
  const jproto::RoomInfoNotify info = AdmittedRoom(2, p);
  EXPECT_EQ(info.digestinterval(), 30);
  const uint32_t uid = info.roomuid();
  relay->SetFrames(uid, 60);
  for (auto& c : p) {
    Digest(*c, uid, 30, 0x11);
    Report(*c, jproto::BATTLE_EVENT_GET_SCORE, 0, 40);
  }
  // Refused: another room, a frame the relay has not sent; one log line a minute.
  Digest(*p[0], uid + 1, 60, 0x22);
  Digest(*p[0], uid, 90, 0x22);
  EXPECT_TRUE(p[0]->Sync());
  EXPECT_EQ(log.Count("world digest refused"), 1);
  Advance(60'000);
  ASSERT_TRUE(p[0]->RecvType(jproto::HERAT_NOTIFY)) << "the unasked one, before the next Sync";
  Digest(*p[0], uid, 31, 0x22);
  EXPECT_TRUE(p[0]->Sync());
  EXPECT_EQ(log.Count("world digest refused: room " + std::to_string(uid) +
                      " slot 0: frame 31 is no multiple of the interval 30 (1 more refused in the last minute)"),
            1);
  EXPECT_FALSE(p[0]->RecvType(jproto::OUT_OF_SYNC_NOTIFY, 50)) << "frame 30 agreed";

  Digest(*p[0], uid, 60, 0x22);
  Digest(*p[1], uid, 60, 0x33);
  for (int s : {0, 1}) {
    auto n = p[static_cast<size_t>(s)]->RecvType(jproto::OUT_OF_SYNC_NOTIFY);
    ASSERT_TRUE(n) << s;
    auto m = n->As<jproto::OutOfSyncNotify>();
    EXPECT_EQ(m.roomuid(), uid);
    EXPECT_EQ(m.frameidx(), 60);
    EXPECT_EQ(m.playeridx(), s);
    EXPECT_EQ(m.digest(), s == 0 ? 0x22u : 0x33u);
    EXPECT_EQ(m.majoritydigest(), 0u);
    auto end = p[static_cast<size_t>(s)]->RecvType(jproto::BATTLE_END_NOTIFY);
    ASSERT_TRUE(end);
    const auto results = end->As<jproto::BattleEndNotify>();
    for (const auto& r : results.resultlist()) EXPECT_EQ(r.score(), 0);
  }
  EXPECT_EQ(log.Count("room " + std::to_string(uid) +
                      ": slot 1 out of sync at frame 60: digest 0000000000000033, "
                      "no majority"),
            1);
  EXPECT_EQ(log.Count("out of sync at frame"), 2);
  std::lock_guard<std::mutex> lock(relay->mutex);
  ASSERT_EQ(relay->results.size(), 1u);
  auto record = nlohmann::json::parse(relay->results[0]);
  EXPECT_EQ(record["endReason"], "out of sync");
  EXPECT_EQ(record["outOfSync"], nlohmann::json::array({0, 1}));
  EXPECT_EQ(record["scores"], nlohmann::json::array({0, 0}));
  const std::string digests = relay->digests[uid];
  for (const char* line : {"\n30 0 0000000000000011\n", "\n30 1 0000000000000011\n", "\n60 0 0000000000000022\n",
                           "\n60 1 0000000000000033\n"})
    EXPECT_NE(digests.find(line), std::string::npos) << line << " in\n" << digests;
}

// Three clients, one whose world differs: only it is told, and from then on its battle
// reports no longer vote (its GetScore and one other would have been two of three).
TEST_F(LobbyRooms, AnOutOfSyncSlotsReportsNoLongerCount) {
  LogLines log;
  std::vector<std::unique_ptr<LobbyTestClient>> p;
  const uint32_t uid = AdmittedRoom(3, p).roomuid();
  relay->SetFrames(uid, 240);
  Digest(*p[0], uid, 30, 0x11);
  Digest(*p[2], uid, 30, 0x99);
  EXPECT_TRUE(p[2]->Sync());
  EXPECT_FALSE(p[2]->RecvType(jproto::OUT_OF_SYNC_NOTIFY, 50)) << "one against one of three: no majority yet";
  Digest(*p[1], uid, 30, 0x11);
  auto n = p[2]->RecvType(jproto::OUT_OF_SYNC_NOTIFY);
  ASSERT_TRUE(n);
  EXPECT_EQ(n->As<jproto::OutOfSyncNotify>().majoritydigest(), 0x11u);
  EXPECT_EQ(log.Count("slot 2 out of sync at frame 30: digest 0000000000000099, majority 0000000000000011"), 1);
  for (int i : {2, 0}) Report(*p[static_cast<size_t>(i)], jproto::BATTLE_EVENT_GET_SCORE, 0, 50);
  for (int s = 0; s < 3; ++s) Report(*p[static_cast<size_t>(s)], jproto::BATTLE_EVENT_TIME_OVER, s, 240);
  for (auto& c : p) {
    auto end = c->RecvType(jproto::BATTLE_END_NOTIFY);
    ASSERT_TRUE(end);
    const auto results = end->As<jproto::BattleEndNotify>();
    for (const auto& r : results.resultlist()) EXPECT_EQ(r.score(), 0);
  }
  for (int i : {0, 1}) EXPECT_FALSE(p[static_cast<size_t>(i)]->RecvType(jproto::OUT_OF_SYNC_NOTIFY, 50)) << i;
  std::lock_guard<std::mutex> lock(relay->mutex);
  ASSERT_EQ(relay->results.size(), 1u);
  auto record = nlohmann::json::parse(relay->results[0]);
  EXPECT_EQ(record["endReason"], "time over");
  EXPECT_EQ(record["outOfSync"], nlohmann::json::array({2}));
}

TEST_F(LobbyRooms, NoDigestsWhenTheIntervalIsZero) {
  LogLines log;
  config.rooms.digestInterval = 0;
  std::vector<std::unique_ptr<LobbyTestClient>> p;
  const jproto::RoomInfoNotify info = AdmittedRoom(1, p);
  EXPECT_EQ(info.digestinterval(), 0);
  relay->SetFrames(info.roomuid(), 240);
  Digest(*p[0], info.roomuid(), 30, 0x11);
  Report(*p[0], jproto::BATTLE_EVENT_TIME_OVER, 0, 240);
  EXPECT_TRUE(p[0]->RecvType(jproto::BATTLE_END_NOTIFY).has_value());
  EXPECT_EQ(log.Count("world digest refused: room " + std::to_string(info.roomuid()) +
                      " slot 0: digests are off in this room"),
            1);
  std::lock_guard<std::mutex> lock(relay->mutex);
  EXPECT_TRUE(relay->digests.empty());
}

TEST_F(LobbyRooms, ChatRoutingAndLimits) {
  LogLines log;
  config.rooms.maxPlayers = 2;
  // The router's limits alone: no pacing per connection here.
  config.chat.sendLinesPerSecond = 10000;
  config.chat.sendBytesPerSecond = 10000000;
  config.chat.queueLines = 10000;
  Start();
  auto p = Players(4);
  Join(*p[0]);
  Join(*p[1]);
  Joined(*p[0]);
  Joined(*p[1]);
  auto say = [](LobbyTestClient& c, int type, const std::string& msg) {
    jproto::ChatRequest r;
    r.set_chattype(type);
    r.set_msg(msg);
    c.Send(jproto::CHAT_REQUEST, r);
  };
  auto heard = [](LobbyTestClient& c) -> std::string {
    auto n = c.RecvType(jproto::CHAT_NOTIFY, 2000);
    if (!n) return "-";
    auto m = n->As<jproto::ChatNotify>();
    return std::to_string(m.chattype()) + ":" + m.sender() + ":" + m.msg();
  };
  say(*p[0], 1, "room line");
  EXPECT_EQ(heard(*p[0]), "1:p0:room line");  // the sender too
  EXPECT_EQ(heard(*p[1]), "1:p0:room line");
  say(*p[2], 1, "alone");  // no room: back to the sender only
  EXPECT_EQ(heard(*p[2]), "1:p2:alone");
  say(*p[3], 0, "world");
  for (auto& c : p) EXPECT_EQ(heard(*c), "0:p3:world");
  for (const char* bad : {"", "x"}) say(*p[3], bad[0] ? 7 : 1, bad);  // empty line, unknown type
  say(*p[3], 1, std::string(513, 'x'));
  say(*p[3], 1, std::string(512, 'y'));
  EXPECT_EQ(heard(*p[3]), "1:p3:" + std::string(512, 'y'));
  EXPECT_EQ(log.Count("dropped:"), 3);
  // Five lines per ten seconds per sender; the rest is dropped with one line for the burst.
  for (int i = 0; i < 8; ++i) say(*p[2], 1, "spam" + std::to_string(i));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(heard(*p[2]), "1:p2:spam" + std::to_string(i));  // one line went before
  EXPECT_TRUE(p[2]->Quiet(50));
  EXPECT_EQ(log.Count("dropping: more than 5 lines"), 1);
  Advance(10000);
  say(*p[2], 1, "later");
  EXPECT_EQ(heard(*p[2]), "1:p2:later");
  // A room's bucket: burst 6, then 2 a second, shared by its members.
  for (int i = 0; i < 4; ++i) say(*p[1], 1, "b" + std::to_string(i));
  for (int i = 0; i < 4; ++i) say(*p[0], 1, "a" + std::to_string(i));
  OnLobby([] {});
  int got = 0;
  while (heard(*p[1]) != "-") ++got;
  EXPECT_EQ(got, 6) << "the bucket refilled while the clock moved";
  EXPECT_EQ(log.Count("dropping: room over"), 1);
}

TEST_F(LobbyRooms, HeartbeatsAnsweredAndSentWhenQuiet) {
  config.lobby.loginDeadlineMs = 3600000;  // the idle limit alone
  Start();
  LobbyTestClient c(port), anon(port);
  c.Send(jproto::HERAT_REQUEST, jproto::HeartRequest());
  auto h = c.Recv();
  ASSERT_TRUE(h);
  EXPECT_EQ(h->type, jproto::HERAT_NOTIFY);
  EXPECT_EQ(h->As<jproto::HeartNotify>().time(), 1700000000u);
  ASSERT_EQ(Login(c, "alice", "pw"), jproto::AUTH_OK);
  Advance(49999);
  EXPECT_TRUE(c.Quiet(50));
  Advance(1);
  auto unasked = c.Recv();
  ASSERT_TRUE(unasked);
  EXPECT_EQ(unasked->type, jproto::HERAT_NOTIFY);
  EXPECT_TRUE(anon.Quiet(50)) << "nobody logged in gets none";
  // The idle limit counts from the last packet received, whatever the server sent since.
  Advance(180000 - 50000 - 1);
  ASSERT_TRUE(c.RecvType(jproto::HERAT_NOTIFY)) << "the next unasked one";
  c.Send(jproto::HERAT_REQUEST, jproto::HeartRequest());
  ASSERT_TRUE(c.RecvType(jproto::HERAT_NOTIFY)) << "the answer";
  Advance(1);
  EXPECT_TRUE(anon.WaitClosed());
  Advance(179000);
  EXPECT_FALSE(c.WaitClosed(50));
  Advance(1000);
  EXPECT_TRUE(c.WaitClosed());
}

}  // namespace

namespace {

using LobbyChatPace = LobbyRooms;

void SayWorld(LobbyTestClient& c, const std::string& msg) {
  jproto::ChatRequest r;
  r.set_chattype(0);
  r.set_msg(msg);
  c.Send(jproto::CHAT_REQUEST, r);
}

// Forty accounts chatting within their own limits: a client that reads at its own pace
// still gets its join notice at once, behind at most a second of chat, and what it cannot
// take in is dropped oldest first.
TEST_F(LobbyChatPace, ControlPacketsGoBeforeQueuedChat) {
  LogLines log;
  config.rooms.maxPlayers = 1;
  config.chat.worldPerSecond = 10000;
  config.chat.worldBurst = 10000;
  Start();
  LobbyTestClient reader(port);
  ASSERT_EQ(Login(reader, "reader", "pw"), jproto::AUTH_OK);
  std::vector<std::unique_ptr<LobbyTestClient>> chatters;
  for (int i = 0; i < 40; ++i) {
    chatters.push_back(std::make_unique<LobbyTestClient>(port));
    ASSERT_EQ(Login(*chatters.back(), "c" + std::to_string(i), "pw"), jproto::AUTH_OK);
  }
  for (int line = 0; line < 5; ++line)
    for (size_t i = 0; i < chatters.size(); ++i) SayWorld(*chatters[i], "line " + std::to_string(line));
  for (auto& c : chatters) ASSERT_TRUE(c->Sync());
  reader.Send(jproto::JOIN_ROOM_RQUEST, jproto::JoinRoomRequest());
  int chatBefore = 0;
  for (;;) {
    auto p = reader.Recv();
    ASSERT_TRUE(p) << "no join notice";
    if (p->type == jproto::JOIN_ROOM_NOTIFY) break;
    chatBefore += p->type == jproto::CHAT_NOTIFY;
  }
  EXPECT_LE(chatBefore, config.chat.sendLinesPerSecond);
  // The rest comes at the client's pace: at most the queue's bound of the 200 lines.
  int later = 0;
  for (int i = 0; i < 40; ++i) {
    Advance(500);
    while (auto p = reader.RecvType(jproto::CHAT_NOTIFY, 20)) ++later;
  }
  EXPECT_GE(later, 1);
  EXPECT_LE(later, config.chat.queueLines);
  EXPECT_GE(log.Count("chat lines: they came faster than the client reads"), 1);
}

TEST_F(LobbyChatPace, WorldChatHasARateOverTheWholeServer) {
  LogLines log;
  Start();
  LobbyTestClient reader(port);
  ASSERT_EQ(Login(reader, "reader", "pw"), jproto::AUTH_OK);
  std::vector<std::unique_ptr<LobbyTestClient>> chatters;
  for (int i = 0; i < 8; ++i) {
    chatters.push_back(std::make_unique<LobbyTestClient>(port));
    ASSERT_EQ(Login(*chatters.back(), "c" + std::to_string(i), "pw"), jproto::AUTH_OK);
    SayWorld(*chatters.back(), "hello");
    ASSERT_TRUE(chatters.back()->Sync());
  }
  int heard = 0;
  for (int i = 0; i < 20; ++i) {
    Advance(500);
    while (auto p = reader.RecvType(jproto::CHAT_NOTIFY, 20)) ++heard;
  }
  EXPECT_EQ(heard, config.chat.worldBurst) << "one line from each of eight accounts, a burst of six";
  EXPECT_EQ(log.Count("dropping: world chat over"), 1);
}

}  // namespace

namespace {

using LobbyJoinSpam = LobbyRooms;

// Accounts that join, leave and join again do not use up the rooms: each abandoned room is
// released at once, so an honest player's room still forms at once.
TEST_F(LobbyJoinSpam, AbandonedRoomsAreReleasedAtOnce) {
  config.rooms.maxPlayers = 1;
  config.rooms.maxRooms = 4;
  config.lobby.loginDeadlineMs = 3600000;
  config.lobby.idleSeconds = 86400;
  Start();
  auto spam = Players(4);
  for (int round = 0; round < 10; ++round) {
    for (auto& c : spam) {
      c->Send(jproto::JOIN_ROOM_RQUEST, jproto::JoinRoomRequest());
      Joined(*c);
    }
    Advance(config.rooms.rejoinKeepMs);
  }
  EXPECT_EQ(Stats().rooms, 4) << "one room per account, the last one";
  {
    std::lock_guard<std::mutex> lock(relay->mutex);
    EXPECT_EQ(relay->destroyed.size(), 36u) << "every abandoned room closed on the relay too";
  }
  // One more leaves its room by logging out: the place is free for an honest player.
  spam[0]->Send(jproto::LOGIN_AUTH_REQUEST, [] {
    jproto::LoginAuthRequest r;
    r.set_name("other");
    r.set_pwd("pw");
    return r;
  }());
  ASSERT_TRUE(spam[0]->RecvType(jproto::LOGIN_RESULT_NOTIFY));
  LobbyTestClient honest(port);
  ASSERT_EQ(Login(honest, "honest", "pw"), jproto::AUTH_OK);
  honest.Send(jproto::JOIN_ROOM_RQUEST, jproto::JoinRoomRequest());
  Joined(honest);
}

// A join sent again right after the room formed keeps its place and gets the same notices.
TEST_F(LobbyJoinSpam, AJoinSentAgainSoonKeepsItsPlace) {
  config.rooms.maxPlayers = 1;
  Start();
  auto p = Players(1);
  p[0]->Send(jproto::JOIN_ROOM_RQUEST, jproto::JoinRoomRequest());
  auto first = Joined(*p[0]);
  p[0]->Send(jproto::JOIN_ROOM_RQUEST, jproto::JoinRoomRequest());
  auto again = Joined(*p[0]);
  EXPECT_EQ(again.second.roomuid(), first.second.roomuid());
  EXPECT_EQ(again.second.token(), first.second.token());
  EXPECT_EQ(Opened(), 1u);
  EXPECT_EQ(Stats().rooms, 1);
  // Once in the relay, or later than that, a join is a new room.
  Advance(config.rooms.rejoinKeepMs);
  p[0]->Send(jproto::JOIN_ROOM_RQUEST, jproto::JoinRoomRequest());
  auto next = Joined(*p[0]);
  EXPECT_NE(next.second.roomuid(), first.second.roomuid());
  EXPECT_EQ(Stats().rooms, 1);
}

}  // namespace
