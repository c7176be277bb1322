// The lobby framing fed by hand: which step completes which packet, skipped and refused
// lengths, and the frame of an outgoing envelope.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "net/PktStream.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Le32(int32_t v) {
  auto u = static_cast<uint32_t>(v);
  return {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
          static_cast<uint8_t>(u >> 24)};
}

Bytes Packet(int32_t id, const std::string& data) {
  jproto::PktData pkg;
  pkg.set_id(id);
  pkg.set_data(data);
  return PktStream::Encode(pkg);
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Feeds `reads` one per step, then empty steps up to `steps` in all; returns, per step, the
// id of the packet it completed (0 for none, -1 for a failed step).
std::vector<int> StepResults(const std::vector<Bytes>& reads, size_t steps) {
  PktStream stream;
  std::vector<int> out;
  for (size_t i = 0; i < steps; ++i) {
    Bytes read = i < reads.size() ? reads[i] : Bytes{};
    PktStream::Step step = stream.Feed(read);
    out.push_back(step.failed ? -1 : step.packet ? step.packet->id() : 0);
  }
  return out;
}

std::vector<Bytes> Chunks(const Bytes& all, size_t size) {
  std::vector<Bytes> out;
  for (size_t at = 0; at < all.size(); at += size) {
    out.emplace_back(all.begin() + at, all.begin() + std::min(all.size(), at + size));
  }
  return out;
}

TEST(PktStreamTest, StepsCompleteAtMostOnePacketEach) {
  Bytes body996(991, 'x');  // id 7 + data field: 996 bytes of envelope, 1000 on the wire
  Bytes big = Packet(7, std::string(body996.begin(), body996.end()));
  ASSERT_EQ(big.size(), 1000u);
  Bytes two = Cat({Packet(1, "a"), Packet(2, "b")});
  Bytes split = Packet(3, "split");

  struct Case {
    const char* name;
    std::vector<Bytes> reads;
    std::vector<int> want;
  } cases[] = {
      {"two packets in one read: one now, one at the next step", {two}, {1, 2, 0}},
      {"1000 bytes in reads of 256: queued at the fourth step", Chunks(big, PktStream::kReadMax), {0, 0, 0, 7, 0}},
      {"a length split over two reads", {Bytes(split.begin(), split.begin() + 2), Bytes(split.begin() + 2, split.end())},
       {0, 3, 0}},
      {"lengths 0, -1 and -100 are skipped, one per step",
       {Cat({Le32(0), Le32(-1), Le32(-100), Packet(4, "after")})},
       {0, 0, 0, 4, 0}},
      {"a partial length waits", {Bytes{5, 0, 0}}, {0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StepResults(c.reads, c.want.size()), c.want) << c.name;
  }
}

TEST(PktStreamTest, LengthsOverTheCapAndBadEnvelopesBreakTheStream) {
  // An envelope of exactly the cap: id (2 bytes), data tag (1), its 3-byte length, the data.
  std::string atCap(PktStream::kMaxLen - 6, 'z');
  Bytes capPacket = Packet(1, atCap);
  ASSERT_EQ(capPacket.size(), 4u + PktStream::kMaxLen);

  struct Case {
    const char* name;
    Bytes stream;
    bool fails;
  } cases[] = {
      {"length at the cap", capPacket, false},
      {"cap + 1", Le32(PktStream::kMaxLen + 1), true},
      {"2^31 - 1", Le32(0x7fffffff), true},
      {"an envelope that does not decode", Cat({Le32(3), Bytes{0xff, 0xff, 0xff}}), true},
  };
  for (const auto& c : cases) {
    PktStream stream;
    bool failed = false;
    bool packet = false;
    // Fed in one go so that the test does not take thousands of steps; a step still reads
    // one length and completes one packet.
    for (int i = 0; i < 3 && !failed; ++i) {
      auto step = stream.Feed(i == 0 ? c.stream : Bytes{});
      failed = step.failed;
      packet = packet || step.packet.has_value();
    }
    EXPECT_EQ(failed, c.fails) << c.name;
    EXPECT_EQ(packet, !c.fails) << c.name;
    if (failed) {
      // Once broken, always broken: a good packet after it is never read.
      EXPECT_TRUE(stream.Feed(Packet(9, "late")).failed) << c.name;
    }
  }
}

TEST(PktStreamTest, EncodeFramesTheEnvelopeWithItsLittleEndianLength) {
  // An empty heartbeat: the envelope holds only its id, 50.
  jproto::PktData heart;
  heart.set_id(50);
  EXPECT_EQ(PktStream::Encode(heart), (Bytes{0x02, 0x00, 0x00, 0x00, 0x08, 0x32}));

  // A 300-byte body: the length's second byte is in use.
  jproto::PktData big;
  big.set_id(1);
  big.set_data(std::string(295, 'q'));
  Bytes framed = PktStream::Encode(big);
  EXPECT_EQ(Bytes(framed.begin(), framed.begin() + 4), Le32(300));

  // What Encode writes, Feed reads back.
  PktStream stream;
  auto step = stream.Feed(framed);
  ASSERT_TRUE(step.packet);
  EXPECT_EQ(step.packet->data(), big.data());
}

}  // namespace
