// The lobby framing fed by hand, under the client's rules (one packet a step, short lengths
// skipped, a 1 MiB cap) and the server's (short lengths refused, a 64 KiB cap): which step
// completes which packet, skipped and refused lengths, and the frame of an outgoing envelope.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/wire/FrameCodec.h"

namespace {

using Bytes = std::string;

// The two sides' rules, as the lobby connection and the lobby server set them.
constexpr FrameCodec::Rules kClient{1 << 20, FrameCodec::BelowOne::Skip};
constexpr FrameCodec::Rules kServer{64 * 1024, FrameCodec::BelowOne::Refuse};
// Bytes taken by one read of the client's receive thread.
constexpr size_t kReadMax = 256;

Bytes Le32(int32_t v) {
  auto u = static_cast<uint32_t>(v);
  return {static_cast<char>(u), static_cast<char>(u >> 8), static_cast<char>(u >> 16), static_cast<char>(u >> 24)};
}

Bytes Packet(int32_t id, const std::string& data) { return FrameCodec::Encode(id, data); }

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out += p;
  return out;
}

// Feeds `reads` one per step, then empty steps up to `steps` in all; returns, per step, the
// id of the packet it completed (0 for none, -1 for a failed step).
std::vector<int> StepResults(const std::vector<Bytes>& reads, size_t steps) {
  FrameCodec stream(kClient);
  std::vector<int> out;
  for (size_t i = 0; i < steps; ++i) {
    stream.Append(i < reads.size() ? reads[i] : Bytes{});
    FrameCodec::Step step;
    std::string error;
    bool ok = stream.Next(step, error);
    out.push_back(!ok ? -1 : step.frame ? step.frame->type : 0);
  }
  return out;
}

std::vector<Bytes> Chunks(const Bytes& all, size_t size) {
  std::vector<Bytes> out;
  for (size_t at = 0; at < all.size(); at += size) out.push_back(all.substr(at, size));
  return out;
}

TEST(FrameCodecTest, StepsCompleteAtMostOnePacketEach) {
  std::string body991(991, 'x');  // id 7 + data field: 996 bytes of envelope, 1000 on the wire
  Bytes big = Packet(7, body991);
  ASSERT_EQ(big.size(), 1000u);
  Bytes two = Cat({Packet(1, "a"), Packet(2, "b")});
  Bytes split = Packet(3, "split");

  struct Case {
    const char* name;
    std::vector<Bytes> reads;
    std::vector<int> want;
  } cases[] = {
      {"two packets in one read: one now, one at the next step", {two}, {1, 2, 0}},
      {"1000 bytes in reads of 256: queued at the fourth step", Chunks(big, kReadMax), {0, 0, 0, 7, 0}},
      {"a length split over two reads", {split.substr(0, 2), split.substr(2)}, {0, 3, 0}},
      {"lengths 0, -1 and -100 are skipped, one per step",
       {Cat({Le32(0), Le32(-1), Le32(-100), Packet(4, "after")})},
       {0, 0, 0, 4, 0}},
      {"a partial length waits", {Bytes{5, 0, 0}}, {0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StepResults(c.reads, c.want.size()), c.want) << c.name;
  }
}

TEST(FrameCodecTest, LengthsOverTheCapAndBadEnvelopesBreakTheStream) {
  // An envelope of exactly the cap: id (2 bytes), data tag (1), its 3-byte length, the data.
  std::string atCap(kClient.cap - 6, 'z');
  Bytes capPacket = Packet(1, atCap);
  ASSERT_EQ(capPacket.size(), 4u + kClient.cap);

  struct Case {
    const char* name;
    Bytes stream;
    bool fails;
  } cases[] = {
      {"length at the cap", capPacket, false},
      {"cap + 1", Le32(kClient.cap + 1), true},
      {"2^31 - 1", Le32(0x7fffffff), true},
      {"an envelope that does not decode", Cat({Le32(3), Bytes{'\xff', '\xff', '\xff'}}), true},
  };
  for (const auto& c : cases) {
    FrameCodec stream(kClient);
    bool failed = false;
    bool packet = false;
    // Fed in one go so that the test does not take thousands of steps; a step still reads
    // one length and completes one packet.
    std::string error;
    stream.Append(c.stream);
    for (int i = 0; i < 3 && !failed; ++i) {
      FrameCodec::Step step;
      failed = !stream.Next(step, error);
      packet = packet || step.frame.has_value();
    }
    EXPECT_EQ(failed, c.fails) << c.name;
    EXPECT_EQ(packet, !c.fails) << c.name;
    if (failed) {
      // Once broken, always broken: a good packet after it is never read.
      stream.Append(Packet(9, "late"));
      FrameCodec::Step step;
      std::string again;
      EXPECT_FALSE(stream.Next(step, again)) << c.name;
      EXPECT_EQ(again, error) << c.name;
      EXPECT_FALSE(step.frame) << c.name;
    }
  }
}

TEST(FrameCodecTest, EncodeFramesTheEnvelopeWithItsLittleEndianLength) {
  // An empty heartbeat: the envelope holds only its id, 50.
  EXPECT_EQ(FrameCodec::Encode(50, ""), (Bytes{0x02, 0x00, 0x00, 0x00, 0x08, 0x32}));

  // A 300-byte body: the length's second byte is in use.
  std::string data(295, 'q');
  Bytes framed = FrameCodec::Encode(1, data);
  EXPECT_EQ(framed.substr(0, 4), Le32(300));

  // What Encode writes, the reader reads back, under either side's rules.
  for (FrameCodec::Rules rules : {kClient, kServer}) {
    FrameCodec stream(rules);
    stream.Append(framed);
    FrameCodec::Step step;
    std::string error;
    ASSERT_TRUE(stream.Next(step, error)) << error;
    ASSERT_TRUE(step.frame);
    EXPECT_EQ(step.frame->type, 1);
    EXPECT_EQ(step.frame->body, data);
    EXPECT_EQ(stream.Buffered(), 0u);
  }
}

// Runs the reader the way each side does, on `bytes` fed in reads of `chunk`: the client one
// step per read (then empty steps until nothing more comes), the server until a step
// completes nothing. Returns the packets' types in order and the error that broke the stream.
struct Outcome {
  std::vector<int> types;
  std::string error;
};
Outcome RunSide(FrameCodec::Rules rules, const Bytes& bytes, size_t chunk) {
  FrameCodec stream(rules);
  Outcome out;
  const bool oneAStep = rules.belowOne == FrameCodec::BelowOne::Skip;
  size_t fed = 0;
  for (size_t rounds = 0; rounds < bytes.size() + 16; ++rounds) {
    const size_t take = std::min(chunk, bytes.size() - fed);
    stream.Append(bytes.substr(fed, take));
    fed += take;
    for (;;) {
      FrameCodec::Step step;
      if (!stream.Next(step, out.error)) return out;
      if (step.frame) out.types.push_back(step.frame->type);
      if (oneAStep || !step.frame) break;
    }
  }
  return out;
}

TEST(FrameCodecTest, TheTwoSidesRulesOnEdgeLengths) {
  const Bytes a = Packet(1, "a");
  const Bytes b = Packet(2, "bb");
  // An envelope of exactly the server's cap, and one byte over it.
  const Bytes atServerCap = Packet(3, std::string(kServer.cap - 6, 's'));
  ASSERT_EQ(atServerCap.size(), 4u + kServer.cap);
  const Bytes overServerCap = Packet(3, std::string(kServer.cap - 5, 's'));

  struct Case {
    const char* name;
    Bytes bytes;
    std::vector<int> clientTypes;
    const char* clientError;  // empty: the stream stays whole
    std::vector<int> serverTypes;
    const char* serverError;
  } cases[] = {
      {"length 0 between two packets", Cat({a, Le32(0), b}), {1, 2}, "", {1}, "length 0 below 1"},
      {"length -1", Cat({Le32(-1), a}), {1}, "", {}, "length -1 below 1"},
      {"length INT32_MIN", Cat({Le32(INT32_MIN), a}), {1}, "", {}, "length -2147483648 below 1"},
      {"length 2^31 - 1",
       Cat({a, Le32(INT32_MAX), b}),
       {1},
       "length 2147483647 above the cap of 1048576",
       {1},
       "length 2147483647 above the cap of 65536"},
      {"exactly at the server's cap", Cat({atServerCap, a}), {3, 1}, "", {3, 1}, ""},
      {"one over the server's cap", Cat({overServerCap, a}), {3, 1}, "", {}, "length 65537 above the cap of 65536"},
      {"exactly at the client's cap", Le32(kClient.cap), {}, "", {}, "length 1048576 above the cap of 65536"},
      {"one over the client's cap",
       Le32(kClient.cap + 1),
       {},
       "length 1048577 above the cap of 1048576",
       {},
       "length 1048577 above the cap of 65536"},
      {"an envelope that does not decode",
       Cat({a, Le32(2), Bytes{'\x08', '\xff'}, b}),
       {1},
       "envelope of 2 bytes does not decode",
       {1},
       "envelope of 2 bytes does not decode"},
  };
  for (const auto& c : cases) {
    // Whole, and split at every byte (reads of one byte); the big cases in large reads only.
    std::vector<size_t> chunks{c.bytes.size() + 1, 7};
    if (c.bytes.size() < 100) chunks.push_back(1);
    for (size_t chunk : chunks) {
      SCOPED_TRACE(std::string(c.name) + ", reads of " + std::to_string(chunk));
      Outcome client = RunSide(kClient, c.bytes, chunk);
      EXPECT_EQ(client.types, c.clientTypes);
      EXPECT_EQ(client.error, c.clientError);
      Outcome server = RunSide(kServer, c.bytes, chunk);
      EXPECT_EQ(server.types, c.serverTypes);
      EXPECT_EQ(server.error, c.serverError);
    }
  }
}

TEST(FrameCodecTest, EveryPacketIsWholeWhereverTheStreamIsCut) {
  const Bytes stream = Cat({Packet(1, "one"), Packet(200, std::string(300, 'x')), Packet(3, "")});
  for (FrameCodec::Rules rules : {kClient, kServer}) {
    for (size_t cut = 0; cut <= stream.size(); ++cut) {
      FrameCodec codec(rules);
      std::vector<int> types;
      std::vector<size_t> sizes;
      std::string error;
      for (const Bytes& part : {stream.substr(0, cut), stream.substr(cut), Bytes{}, Bytes{}, Bytes{}}) {
        codec.Append(part);
        for (int i = 0; i < 3; ++i) {
          FrameCodec::Step step;
          ASSERT_TRUE(codec.Next(step, error)) << error;
          if (step.frame) {
            types.push_back(step.frame->type);
            sizes.push_back(step.frame->body.size());
          }
        }
      }
      EXPECT_EQ(types, (std::vector<int>{1, 200, 3})) << "cut at " << cut;
      EXPECT_EQ(sizes, (std::vector<size_t>{3, 300, 0})) << "cut at " << cut;
      EXPECT_EQ(codec.Buffered(), 0u);
    }
  }
}

TEST(FrameCodecTest, AStepTellsWhatItTook) {
  // The client logs each length prefix and each envelope it takes, and a length it refuses.
  FrameCodec stream(kClient);
  stream.Append(Cat({Le32(0), Packet(5, "x").substr(0, 5)}));
  FrameCodec::Step step;
  std::string error;
  ASSERT_TRUE(stream.Next(step, error));
  EXPECT_EQ(step.length, 0);
  EXPECT_EQ(step.cut, 0u);
  ASSERT_TRUE(stream.Next(step, error));
  EXPECT_EQ(step.length, 5);  // the envelope is 5 bytes: id 5, data "x"
  EXPECT_FALSE(step.frame);
  stream.Append(Packet(5, "x").substr(5));
  ASSERT_TRUE(stream.Next(step, error));
  EXPECT_FALSE(step.length);
  EXPECT_EQ(step.cut, 5u);
  ASSERT_TRUE(step.frame);

  // ForgetLength drops a length taken but keeps the bytes: they are read as a new length.
  FrameCodec forget(kClient);
  forget.Append(Cat({Le32(100), Le32(-7)}));
  ASSERT_TRUE(forget.Next(step, error));
  EXPECT_EQ(step.length, 100);
  forget.ForgetLength();
  ASSERT_TRUE(forget.Next(step, error));
  EXPECT_EQ(step.length, -7);
}

}  // namespace
