// The lobby and the real relay together, both on injected clocks: two players log in, form a
// room, join the relay with the tokens the lobby handed them, play frames, report the end,
// get their results; the relay lingers, closes, and keeps the match record.
#include <filesystem>
#include <fstream>
#include <iterator>

#include <google/protobuf/util/json_util.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "net/wire/proto/BattleDataType.pb.h"
#include "server/app/RelayLobbyLink.h"
#include "server/relay/MatchRecorder.h"
#include "server/relay/RelayRoom.h"
#include "server/relay/RelayServer.h"
#include "tests/server/LobbyFixture.h"
#include "tests/server/RelayTestClient.h"

namespace {

class LobbyRelay : public LobbyFixture {
 protected:
  void StartBoth() {
    Start();
    recorder = std::make_unique<MatchRecorder>((dir / "matches").string());
    RelaySettings s = config.relay;
    s.port = 0;
    s.maxPerAddress = 1000;
    relayLink = std::make_unique<RelayLobbyLink>(ctx);
    relayServer =
        std::make_unique<RelayServer>(relayCtx, s, relayLink.get(), recorder.get(), [this] { return relayNow.load(); });
    relayLink->Connect(relayServer.get(), lobby.get());
    relayPort = relayServer->Listen();
    relayThread = std::thread([this] { relayCtx.run(); });
    OnLobby([this] { lobby->SetRelay(relayLink.get()); });
  }
  void TearDown() override {
    if (relayServer) {
      relayServer->Stop();
      OnRelay([] {});
      relayWork.reset();
      relayCtx.stop();
      relayThread.join();
    }
    LobbyFixture::TearDown();
    relayServer.reset();
  }
  void OnRelay(const std::function<void()>& fn) {
    std::promise<void> done;
    asio::post(relayCtx, [&] {
      fn();
      done.set_value();
    });
    done.get_future().wait();
  }
  void AdvanceRelay(int64_t ms) {
    relayNow += ms;
    OnRelay([this] { relayServer->Tick(); });
    OnLobby([] {});  // the relay's reports reach the lobby
  }
  static std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  asio::io_context relayCtx;
  asio::executor_work_guard<asio::io_context::executor_type> relayWork{relayCtx.get_executor()};
  std::thread relayThread;
  std::atomic<int64_t> relayNow{5'000'000};
  std::unique_ptr<MatchRecorder> recorder;
  std::unique_ptr<RelayLobbyLink> relayLink;
  std::unique_ptr<RelayServer> relayServer;
  uint16_t relayPort = 0;
};

TEST_F(LobbyRelay, AWholeMatchThroughLobbyAndRelay) {
  LogLines log;
  config.rooms.maxPlayers = 2;
  config.rooms.matchSeconds = 8;
  StartBoth();

  std::vector<std::unique_ptr<LobbyTestClient>> lobbyClients;
  for (const char* name : {"alice", "bob"}) {
    lobbyClients.push_back(std::make_unique<LobbyTestClient>(port));
    ASSERT_EQ(Login(*lobbyClients.back(), name, "pw"), jproto::AUTH_OK);
  }
  for (auto& c : lobbyClients) c->Send(jproto::JOIN_ROOM_RQUEST, jproto::JoinRoomRequest());

  // Each player joins the relay with its own token and learns its slot.
  jproto::RoomInfoNotify info;
  std::vector<std::unique_ptr<RelayTestClient>> relayClients;
  std::vector<int> slots;
  for (auto& c : lobbyClients) {
    auto infoPkt = c->RecvType(jproto::ROOM_INFO_NOTIFY);
    auto joinPkt = c->RecvType(jproto::JOIN_ROOM_NOTIFY);
    ASSERT_TRUE(infoPkt && joinPkt);
    info = infoPkt->As<jproto::RoomInfoNotify>();
    const auto join = joinPkt->As<jproto::JoinRoomNotify>();
    EXPECT_EQ(join.roomuid(), info.roomuid());
    relayClients.push_back(std::make_unique<RelayTestClient>(relayPort));
    relayClients.back()->Write(RelayTestClient::JoinBlock(join.token(), join.roomuid()));
    const auto slot = relayClients.back()->Read(1);
    ASSERT_EQ(slot.size(), 1u);
    slots.push_back(slot[0]);
  }
  ASSERT_EQ(info.playercount(), 2);
  EXPECT_EQ(slots, (std::vector<int>{0, 1})) << "slots follow the room's order";
  EXPECT_EQ(info.playernamelist(0), "alice");

  // Eight seconds of match: frames 0..240 to both, then each reports its own time-over.
  relayClients[0]->Write({0x01});
  for (int i = 0; i < 1000; ++i) {
    uint8_t latest = 0;
    OnRelay([&] { latest = relayServer->FindRoom(info.roomuid())->Latest(0); });
    if (latest == 0x01) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  AdvanceRelay(8000);
  const auto framesA = relayClients[0]->Read(241 * 2);
  const auto framesB = relayClients[1]->Read(241 * 2);
  ASSERT_EQ(framesA.size(), 241u * 2);
  EXPECT_EQ(framesA, framesB);
  EXPECT_EQ(framesA[240 * 2], 0x01);

  for (int s = 0; s < 2; ++s) {
    jproto::BattleEventReportRequest r;
    r.set_event(jproto::BATTLE_EVENT_TIME_OVER);
    r.set_playeridx(s);
    r.set_timeidx(240);
    lobbyClients[static_cast<size_t>(s)]->Send(jproto::BATTLE_EVENT_REPORT_REQUEST, r);
  }
  for (auto& c : lobbyClients) {
    auto end = c->RecvType(jproto::BATTLE_END_NOTIFY);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->As<jproto::BattleEndNotify>().resultlist_size(), 2);
  }

  // The relay keeps both connections and its clock through the linger, then closes them.
  // (The lobby has told the relay once its handler is done, and the relay has taken the end
  // once its context is past that call.)
  OnLobby([] {});
  OnRelay([] {});
  AdvanceRelay(59'000);
  EXPECT_FALSE(relayClients[0]->ReadPending(20).empty()) << "frames stop during the linger";
  AdvanceRelay(1'000);
  for (auto& rc : relayClients) EXPECT_TRUE(rc->WaitClosed());

  const auto m = dir / "matches";
  const std::string uid = std::to_string(info.roomuid());
  jproto::RoomInfoNotify recorded;
  ASSERT_TRUE(google::protobuf::util::JsonStringToMessage(ReadFile(m / (uid + ".room.json")), &recorded).ok());
  EXPECT_EQ(recorded.SerializeAsString(), info.SerializeAsString()) << "the record is the room the clients got";
  const std::string frames = ReadFile(m / (uid + ".frames"));
  ASSERT_GE(frames.size(), framesA.size());
  EXPECT_EQ(std::vector<uint8_t>(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(framesA.size())),
            framesA);
  const auto result = nlohmann::json::parse(ReadFile(m / (uid + ".result.json")));
  EXPECT_EQ(result["endReason"], "time over");
}

}  // namespace
