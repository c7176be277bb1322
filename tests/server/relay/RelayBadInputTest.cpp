// Bad input on the relay port: each case closes only the offending connection, with one log
// line saying why and no slot byte; the admitted player beside it plays on, and a proper join
// for the free slot still works.
#include <algorithm>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "tests/server/RelayFixture.h"

namespace {

using Bytes = RelayTestClient::Bytes;

struct BadCase {
  const char* name;
  // What the bad connection does once connected; it may Advance the clock.
  std::function<void(RelayFixture::Room&, RelayTestClient&, std::function<void(int64_t)> advance)> act;
  const char* reason;  // in the close line
  bool admittedFirst;  // the case is admitted before it misbehaves (it saw its slot byte)
};

Bytes Concat(const Bytes& a, const Bytes& b) {
  Bytes out(a.size() + b.size());
  std::copy(a.begin(), a.end(), out.begin());
  std::copy(b.begin(), b.end(), out.begin() + static_cast<std::ptrdiff_t>(a.size()));
  return out;
}

const BadCase kCases[] = {
    {"NoBlock", [](auto&, auto&, auto advance) { advance(5000); }, "no join block within 5000 ms", false},
    {"HalfBlockThenSilence",
     [](auto& room, auto& c, auto advance) {
       Bytes block = RelayTestClient::JoinBlock(room.tokens[1], room.uid);
       block.resize(block.size() - 2);
       c.Write(block);
       advance(5000);
     },
     "no join block within 5000 ms", false},
    {"LengthMinusOne", [](auto&, auto& c, auto) { c.Write(RelayTestClient::LengthPrefix(-1)); },
     "join block length -1 out of range", false},
    {"Length65", [](auto&, auto& c, auto) { c.Write(RelayTestClient::LengthPrefix(65)); },
     "join block length 65 out of range", false},
    {"BrokenBlock",
     [](auto&, auto& c, auto) {
       c.Write(Concat(RelayTestClient::LengthPrefix(3), Bytes{0xff, 0xff, 0xff}));
     },
     "join block does not decode", false},
    {"UnknownRoom",
     [](auto& room, auto& c, auto) { c.Write(RelayTestClient::JoinBlock(room.tokens[1], room.uid + 77)); },
     "unknown room", false},
    {"WrongToken",
     [](auto& room, auto& c, auto) {
       int32_t wrong = room.tokens[1] + 1;
       if (wrong == room.tokens[0] || wrong == 0) wrong += 2;
       c.Write(RelayTestClient::JoinBlock(wrong, room.uid));
     },
     "wrong token", false},
    {"SecondJoinOfALiveSlot",
     [](auto& room, auto& c, auto) { c.Write(RelayTestClient::JoinBlock(room.tokens[0], room.uid)); },
     "slot 0 already has a live connection", false},
    {"Flood",
     [](auto& room, auto& c, auto) {
       c.Write(RelayTestClient::JoinBlock(room.tokens[1], room.uid));
       c.Read(1);
       c.Write(Bytes(300, 0x01));
     },
     "flood: more than 256 action bytes in a second", true},
};

class RelayBadInputTest : public RelayFixture, public ::testing::WithParamInterface<BadCase> {};

TEST_P(RelayBadInputTest, ClosesOnlyThatConnection) {
  const BadCase& bad = GetParam();
  Room room = Open(2);
  auto survivor = Join(room, 0);
  WaitForLines("open from", 1);

  {
    RelayTestClient c(port);
    ASSERT_TRUE(c.Connected());
    WaitForLines("open from", 2);
    bad.act(room, c, [this](int64_t ms) { Advance(ms); });
    Bytes received;
    ASSERT_TRUE(c.WaitClosed(&received)) << "the bad connection stays open";
    if (!bad.admittedFirst) {
      EXPECT_TRUE(received.empty()) << "a refused connection got bytes";
    }
  }
  size_t closeLines = 0;
  for (const auto& l : LinesWithAfterRelay(bad.reason)) {
    closeLines += l.find(bad.admittedFirst ? "close: " : "close: refused: ") != std::string::npos ? 1 : 0;
  }
  EXPECT_EQ(closeLines, 1u) << bad.reason;

  // The slot is free again (or was never taken): a proper join gets it, and both players get
  // the same frames from the first on.
  auto good = Join(room, 1);
  Advance(1000);
  const int32_t frames = FramesSent(room.uid);
  ASSERT_GT(frames, 0);
  const Bytes a = survivor->Read(static_cast<size_t>(frames) * 2);
  const Bytes b = good->Read(static_cast<size_t>(frames) * 2);
  EXPECT_EQ(a.size(), static_cast<size_t>(frames) * 2);
  EXPECT_EQ(a, b);
  EXPECT_EQ(LinesWith("close:").size(), 1u) << "another connection was closed";
}

INSTANTIATE_TEST_SUITE_P(Cases, RelayBadInputTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Twenty refused joins from one address within a minute bar that address for a minute; other
// addresses join as before.
TEST_F(RelayFixture, RepeatedRefusalsBarTheAddressForAMinute) {
  Room room = Open(2);
  for (int i = 0; i < 20; ++i) {
    RelayTestClient c(port, "127.0.0.2");
    c.Write(RelayTestClient::LengthPrefix(-1));
    ASSERT_TRUE(c.WaitClosed());
  }
  EXPECT_EQ(LinesWithAfterRelay("address 127.0.0.2 barred").size(), 1u);

  {
    RelayTestClient barred(port, "127.0.0.2");
    barred.Write(RelayTestClient::JoinBlock(room.tokens[0], room.uid));
    Bytes received;
    ASSERT_TRUE(barred.WaitClosed(&received));
    EXPECT_TRUE(received.empty());
  }
  auto other = Join(room, 0);  // from 127.0.0.1

  Advance(60'000);
  RelayTestClient again(port, "127.0.0.2");
  again.Write(RelayTestClient::JoinBlock(room.tokens[1], room.uid));
  EXPECT_EQ(again.Read(1), Bytes{1});
}

// The limit on unsent bytes: a connection whose queue would pass it is closed, not grown.
class RelayUnsentTest : public RelayFixture {
  void SetUp() override {
    RelaySettings s = TestSettings();
    s.maxUnsentBytes = 1024;
    StartServer(s, nullptr);
  }
};

TEST_F(RelayUnsentTest, TooMuchUnsentCloses) {
  Room room = Open(2);
  auto a = Join(room, 0);
  auto b = Join(room, 1);
  Advance(20'000);  // 600 frames of 2 bytes in one go
  ASSERT_TRUE(a->WaitClosed());
  ASSERT_TRUE(b->WaitClosed());
  EXPECT_EQ(LinesWithAfterRelay("close: too slow: more than 1024 bytes unsent").size(), 2u);
}

}  // namespace
