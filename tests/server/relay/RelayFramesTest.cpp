// The frame clock under a hand-moved clock: how many frames, which bytes, for whom.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include <google/protobuf/util/json_util.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/server/RelayFixture.h"

namespace {

using Bytes = RelayTestClient::Bytes;

Bytes Repeat(const Bytes& frame, int times) {
  Bytes out;
  for (int i = 0; i < times; ++i) out.insert(out.end(), frame.begin(), frame.end());
  return out;
}

// 30 frames a second from absolute deadlines: frame 0 when the last slot is admitted, then
// one each 1/30 s; a late wake-up sends every frame it missed at once, and all connections
// get the very same bytes.
TEST_F(RelayFixture, ThirtyFramesASecondNoneSkippedSameForAll) {
  Room room = Open(2);
  auto a = Join(room, 0);
  EXPECT_EQ(FramesSent(room.uid), 0) << "the clock waits for every slot";
  auto b = Join(room, 1);
  EXPECT_EQ(FramesSent(room.uid), 1);

  struct Step {
    int64_t advanceMs;
    int32_t framesAfter;
  } steps[] = {
      {33, 1},      // frame 1 is due at 33.3 ms
      {1, 2},       // ...which has passed at 34 ms
      {966, 31},    // one second after the start: frames 0..30
      {5000, 181},  // a wake-up 5 s late sends the 150 missed frames at once
      {20, 181},    // frame 181 is due at 6033.3 ms
      {14, 182},
  };
  for (const auto& s : steps) {
    Advance(s.advanceMs);
    EXPECT_EQ(FramesSent(room.uid), s.framesAfter) << "after +" << s.advanceMs << " ms";
  }
  const Bytes fa = a->Read(182 * 2);
  const Bytes fb = b->Read(182 * 2);
  EXPECT_EQ(fa, Repeat({0, 0}, 182));
  EXPECT_EQ(fa, fb);
  EXPECT_TRUE(a->ReadPending().empty()) << "more frames than the counter says";
  // The lobby hears the new total after every send, and only then.
  DrainLobby();
  std::lock_guard<std::mutex> g(events.lock);
  EXPECT_EQ(events.framesReported[room.uid], (std::vector<int32_t>{1, 2, 31, 181, 182}));
}

// Each byte a slot sends is its latest action byte: the last within a frame wins, and it
// stays until the next one; a slot that sent nothing reads 0.
TEST_F(RelayFixture, FramesCarryEachSlotsLatestByte) {
  Room room = Open(3);
  auto a = Join(room, 0);
  auto b = Join(room, 1);
  auto c = Join(room, 2);
  ASSERT_EQ(a->Read(3), (Bytes{0, 0, 0}));

  a->Write({0x01, 0x05, 0x11});
  WaitLatest(room, 0, 0x11);
  c->Write({0x04});
  WaitLatest(room, 2, 0x04);
  Advance(34);
  EXPECT_EQ(a->Read(3), (Bytes{0x11, 0, 0x04}));
  Advance(100);  // three more frames, nobody sent anything
  EXPECT_EQ(a->Read(9), Repeat({0x11, 0, 0x04}, 3));
  b->Write({0x02});
  WaitLatest(room, 1, 0x02);
  Advance(33);
  EXPECT_EQ(a->Read(3), (Bytes{0x11, 0x02, 0x04}));
}

// A slot never admitted, or whose connection closed, reads 0x80; the clock starts 10 s after
// the first admission when not every slot has come; the lobby hears of the admissions and of
// the lost connection.
TEST_F(RelayFixture, MissingAndLostSlotsAreOutOfPlay) {
  Room room = Open(3);
  auto a = Join(room, 0);
  Advance(4000);
  auto b = Join(room, 1);
  Advance(5999);
  EXPECT_EQ(FramesSent(room.uid), 0);
  Advance(1);  // 10 s after slot 0
  ASSERT_EQ(FramesSent(room.uid), 1);
  EXPECT_EQ(a->Read(3), (Bytes{0, 0, 0x80}));

  b->Close();
  for (int i = 0; i < 1000 && LinesWith("close: closed by peer").empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  Advance(34);
  EXPECT_EQ(a->Read(3), (Bytes{0, 0x80, 0x80}));

  DrainLobby();
  std::lock_guard<std::mutex> g(events.lock);
  EXPECT_EQ(events.admitted, (std::vector<std::pair<uint32_t, int32_t>>{{room.uid, 0}, {room.uid, 1}}));
  EXPECT_EQ(events.lost, (std::vector<std::pair<uint32_t, int32_t>>{{room.uid, 1}}));
}

// A slot admitted after the start first gets every earlier frame, right behind its slot byte,
// so that it steps the same frames as the others; from then on it reads what they read.
TEST_F(RelayFixture, LateJoinerGetsTheWholeHistory) {
  Room room = Open(2);
  auto a = Join(room, 0);
  a->Write({0x03});
  WaitLatest(room, 0, 0x03);
  Advance(10'000);
  Advance(500);
  const int32_t before = FramesSent(room.uid);
  ASSERT_EQ(before, 16);
  const Bytes seenByA = a->Read(static_cast<size_t>(before) * 2);

  RelayTestClient late(port);
  late.Write(RelayTestClient::JoinBlock(room.tokens[1], room.uid));
  const Bytes hello = late.Read(1 + static_cast<size_t>(before) * 2);
  ASSERT_EQ(hello.size(), 1 + static_cast<size_t>(before) * 2);
  EXPECT_EQ(hello[0], 1);
  EXPECT_EQ(Bytes(hello.begin() + 1, hello.end()), seenByA);
  EXPECT_EQ(seenByA, Repeat({0x03, 0x80}, before));

  Advance(34);
  const Bytes next = a->Read(2);
  EXPECT_EQ(next, (Bytes{0x03, 0}));
  EXPECT_EQ(late.Read(2), next);
}

// Rooms that end by themselves: nobody joined within 30 s, or the clock ran 10 s with no live
// connection. Both are reported to the lobby and forgotten.
TEST_F(RelayFixture, RoomsNobodyPlaysInEndWithoutResults) {
  Room empty = Open(2);
  Advance(29'999);
  ASSERT_TRUE(RoomOpen(empty.uid));
  Room deserted = Open(1);
  auto a = Join(deserted, 0);
  Advance(1);
  EXPECT_FALSE(RoomOpen(empty.uid));
  {
    RelayTestClient c(port);
    c.Write(RelayTestClient::JoinBlock(empty.tokens[0], empty.uid));
    ASSERT_TRUE(c.WaitClosed());
  }
  EXPECT_EQ(LinesWithAfterRelay("refused: unknown room").size(), 1u);

  a->Close();
  for (int i = 0; i < 1000 && LinesWith("close: closed by peer").empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  Advance(9'999);
  EXPECT_TRUE(RoomOpen(deserted.uid));
  Advance(1);
  EXPECT_FALSE(RoomOpen(deserted.uid));

  DrainLobby();
  std::lock_guard<std::mutex> g(events.lock);
  EXPECT_EQ(events.timedOut, (std::vector<uint32_t>{empty.uid, deserted.uid}));
}

// Room uids count up, skipping 0; tokens are non-zero and distinct within a room.
TEST_F(RelayFixture, RoomUidsAndTokens) {
  std::vector<uint32_t> uids;
  for (int i = 0; i < 3; ++i) {
    Room r = Open(16);
    uids.push_back(r.uid);
    std::set<int32_t> distinct(r.tokens.begin(), r.tokens.end());
    EXPECT_EQ(distinct.size(), 16u);
    EXPECT_EQ(distinct.count(0), 0u);
  }
  EXPECT_EQ(uids, (std::vector<uint32_t>{1, 2, 3}));
}

// Tokens are secrets between the lobby and the relay: no log line carries one.
TEST_F(RelayFixture, TokensAreNeverLogged) {
  Room room = Open(4);
  for (int s = 0; s < 4; ++s) Join(room, s);
  RelayTestClient wrong(port);
  wrong.Write(RelayTestClient::JoinBlock(room.tokens[0] ^ 0x5a5a5a5a, room.uid));
  ASSERT_TRUE(wrong.WaitClosed());
  const auto lines = LinesWithAfterRelay("");
  ASSERT_FALSE(lines.empty());
  for (int32_t t : {room.tokens[0], room.tokens[1], room.tokens[2], room.tokens[3], room.tokens[0] ^ 0x5a5a5a5a}) {
    if (t > -100000 && t < 100000) continue;  // too short to tell from other numbers
    for (const auto& l : lines) EXPECT_EQ(l.find(std::to_string(t)), std::string::npos) << l;
  }
}

class RelayRecordTest : public RelayFixture {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("bp-relay-record-" + std::to_string(::getpid()) + "-" +
                                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    recorder = std::make_unique<MatchRecorder>((dir / "matches").string());
    StartServer(TestSettings(), recorder.get());
  }
  void TearDown() override {
    RelayFixture::TearDown();
    std::filesystem::remove_all(dir);
  }
  static std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::filesystem::path dir;
  std::unique_ptr<MatchRecorder> recorder;
};

// After the battle's end the room keeps its connections and clock for the linger time, then
// closes them; the match record holds the room, the frames as sent and the result.
TEST_F(RelayRecordTest, EndLingersThenClosesAndRecords) {
  Room room = Open(1, 8);
  auto a = Join(room, 0);
  a->Write({0x10});
  WaitLatest(room, 0, 0x10);
  Advance(2000);
  jproto::RoomDestroyOperate end;
  end.set_roomuid(room.uid);
  server->DestroyRoom(end);
  server->RecordResult(room.uid, R"({"reason":"time over"})");
  OnRelay([] {});  // the end is taken at the relay's present time, before the clock moves on
  Advance(59'999);
  EXPECT_TRUE(RoomOpen(room.uid)) << "closed before the linger was over";
  Advance(1);
  Bytes stream;  // the frames only: Join read the slot byte
  ASSERT_TRUE(a->WaitClosed(&stream));
  EXPECT_EQ(stream.size(), 62'000u * 30 / 1000 + 1) << "the clock stopped during the linger";

  const auto m = dir / "matches";
  const std::string framesFile = ReadFile(m / (std::to_string(room.uid) + ".frames"));
  EXPECT_EQ(Bytes(framesFile.begin(), framesFile.end()), stream);
  EXPECT_EQ(ReadFile(m / (std::to_string(room.uid) + ".result.json")), "{\"reason\":\"time over\"}\n");
  jproto::RoomInfoNotify info;
  ASSERT_TRUE(
      google::protobuf::util::JsonStringToMessage(ReadFile(m / (std::to_string(room.uid) + ".room.json")), &info).ok());
  EXPECT_EQ(info.roomuid(), room.uid);
  EXPECT_EQ(info.matchtimemax(), 8);
  EXPECT_EQ(info.playercount(), 1);
  EXPECT_EQ(info.stageid(), 1);
  DrainLobby();
  std::lock_guard<std::mutex> g(events.lock);
  EXPECT_TRUE(events.timedOut.empty()) << "an ended room is no time-out";
  EXPECT_TRUE(events.lost.empty()) << "the relay's own close after the end is no lost slot";
}

}  // namespace
