// Rooms on several event loops at once (relay.threads): each loop runs its rooms' clocks on its
// own thread, while joins arrive on the relay context and are handed to their room's loop, and
// the loops' reports meet on the lobby context. The clock runs in real time here: a loop other
// than the first ticks on its own timer.
#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "tests/server/RelayFixture.h"

namespace {

using Bytes = RelayTestClient::Bytes;

constexpr int kLoops = 4;
constexpr int kRooms = 8;
constexpr int kPlayers = 3;

class RelayLoopsTest : public RelayFixture {
 protected:
  void SetUp() override {
    clock_ = std::thread([this] {
      const auto start = std::chrono::steady_clock::now();
      const int64_t base = now.load();
      while (!stopClock_) {
        now = base +
              std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    RelaySettings s = TestSettings();
    s.threads = kLoops;
    s.lingerSeconds = 0;
    s.refusalsPerMinuteBar = 2;
    StartServer(s, nullptr);
  }
  void TearDown() override {
    RelayFixture::TearDown();
    stopClock_ = true;
    clock_.join();
  }

  // Polls `pred` on the relay context (bounded).
  bool Eventually(const std::function<bool()>& pred) {
    for (int i = 0; i < 2500; ++i) {
      bool ok = false;
      OnRelay([&] { ok = pred(); });
      if (ok) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  size_t Count(const std::vector<std::pair<uint32_t, int32_t>> RelayFixture::Events::*list) {
    DrainLobby();
    std::lock_guard<std::mutex> g(events.lock);
    return (events.*list).size();
  }

  std::atomic<bool> stopClock_{false};
  std::thread clock_;
};

TEST_F(RelayLoopsTest, RoomsSpreadOverTheLoopsPlayAtOnceAndEndThere) {
  std::vector<Room> rooms;
  for (int r = 0; r < kRooms; ++r) rooms.push_back(Open(kPlayers));
  // The fewest rooms first: two on every loop.
  ASSERT_TRUE(Eventually([&] { return server->LoopRooms() == std::vector<int>(kLoops, kRooms / kLoops); }));
  {
    int n = 0;
    OnRelay([&] { n = server->RoomCount(); });
    EXPECT_EQ(n, kRooms);
  }

  // Every slot of every room joins through the relay context and gets its slot byte from its
  // room's loop; each sends an action byte of its own.
  std::vector<std::vector<std::unique_ptr<RelayTestClient>>> clients(kRooms);
  auto action = [](int r, int s) { return static_cast<uint8_t>(1 + r * kPlayers + s); };
  for (int r = 0; r < kRooms; ++r) {
    for (int s = 0; s < kPlayers; ++s)
      clients[static_cast<size_t>(r)].push_back(Join(rooms[static_cast<size_t>(r)], s));
  }
  for (int r = 0; r < kRooms; ++r) {
    for (int s = 0; s < kPlayers; ++s) clients[static_cast<size_t>(r)][static_cast<size_t>(s)]->Write({action(r, s)});
  }

  // Every client of a room reads the same frames, and the room's frames come to hold every
  // slot's own byte (the clocks of all loops run together).
  for (int r = 0; r < kRooms; ++r) {
    SCOPED_TRACE("room " + std::to_string(r));
    auto& room = clients[static_cast<size_t>(r)];
    const Bytes want{action(r, 0), action(r, 1), action(r, 2)};
    bool seen = false;
    for (int f = 0; f < 150 && !seen; ++f) {
      const Bytes first = room[0]->Read(kPlayers);
      ASSERT_EQ(first.size(), static_cast<size_t>(kPlayers));
      for (size_t s = 1; s < room.size(); ++s) ASSERT_EQ(room[s]->Read(kPlayers), first) << "frame " << f;
      seen = first == want;
    }
    EXPECT_TRUE(seen) << "no frame held every slot's byte";
  }
  EXPECT_EQ(Count(&Events::admitted), static_cast<size_t>(kRooms * kPlayers));
  {
    DrainLobby();
    std::lock_guard<std::mutex> g(events.lock);
    for (const auto& room : rooms) EXPECT_FALSE(events.framesReported[room.uid].empty()) << room.uid;
  }

  // A refused join for a room on another loop counts against its address on the relay
  // context: the second bars it.
  int32_t badToken = 1;
  while (std::count(rooms[3].tokens.begin(), rooms[3].tokens.end(), badToken) != 0) ++badToken;
  for (int i = 0; i < 2; ++i) {
    RelayTestClient wrong(port, "127.0.0.3");
    wrong.Write(RelayTestClient::JoinBlock(badToken, rooms[3].uid));
    Bytes got;
    EXPECT_TRUE(wrong.WaitClosed(&got));
    EXPECT_TRUE(got.empty()) << "a refused join gets no slot byte";
  }
  WaitForLines("address 127.0.0.3 barred", 1);

  // A player that leaves is reported from its room's loop.
  clients[5][1]->Close();
  for (int i = 0; i < 1000 && Count(&Events::lost) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  {
    std::lock_guard<std::mutex> g(events.lock);
    ASSERT_EQ(events.lost.size(), 1u);
    EXPECT_EQ(events.lost[0], std::make_pair(rooms[5].uid, 1));
  }

  // The lobby ends every room: each loop closes its rooms' connections after the linger (0 s
  // here), and the relay context forgets them.
  for (const auto& room : rooms) {
    jproto::RoomDestroyOperate op;
    op.set_roomuid(room.uid);
    server->DestroyRoom(op);
  }
  for (int r = 0; r < kRooms; ++r) {
    for (int s = 0; s < kPlayers; ++s) {
      if (r == 5 && s == 1) continue;
      EXPECT_TRUE(clients[static_cast<size_t>(r)][static_cast<size_t>(s)]->WaitClosed()) << r << "/" << s;
    }
  }
  EXPECT_TRUE(Eventually([&] { return server->RoomCount() == 0 && server->ConnectionCount() == 0; }));
  EXPECT_EQ(server->LoopRooms(), std::vector<int>(kLoops, 0));
  EXPECT_EQ(LinesWithAfterRelay("battle over and linger done").size(), static_cast<size_t>(kRooms));
}

// The shard's load needs each loop's own CPU; a loop that has run reports some.
TEST_F(RelayLoopsTest, EveryLoopHasAThreadOfItsOwnWithItsCpuTime) {
  ASSERT_TRUE(Eventually([&] {
    const auto cpu = server->LoopCpuNs();
    return cpu.size() == static_cast<size_t>(kLoops) &&
           std::all_of(cpu.begin(), cpu.end(), [](int64_t n) { return n > 0; });
  }));
  std::vector<asio::io_context*> contexts;
  for (int i = 0; i < server->LoopCount(); ++i) contexts.push_back(&server->LoopContext(i));
  EXPECT_EQ(contexts[0], &relayCtx) << "loop 0 runs on the relay context";
  for (size_t i = 1; i < contexts.size(); ++i) EXPECT_NE(contexts[i], &relayCtx);
}

}  // namespace
