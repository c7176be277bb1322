// The join block on bytes alone: what is complete, what is wrong, what is left for later, and
// that what Build writes Parse reads.
#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/wire/JoinBlock.h"
#include "net/wire/proto/RoomDataType.pb.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The cast to unsigned comes first so that the shifts work on the two's complement bits of a
// negative length: -1 gives four 0xff bytes, and 65 gives 0x41 followed by three zeros.
Bytes LengthPrefix(int32_t n) {
  const auto u = static_cast<uint32_t>(n);
  return {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
          static_cast<uint8_t>(u >> 24)};
}

// Written here by hand, not by Build, so that the reader is checked against the format itself.
Bytes Block(int32_t token, uint32_t roomUid) {
  jproto::RelayJoinAuth auth;
  auth.set_token(token);
  auth.set_roomuid(roomUid);
  const std::string body = auth.SerializeAsString();
  // The length counts the message body only, not its own four bytes, so a whole block is body size
  // plus 4.
  Bytes b = LengthPrefix(static_cast<int32_t>(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

Bytes With(const Bytes& a, const Bytes& b) {
  Bytes out(a.size() + b.size());
  std::copy(a.begin(), a.end(), out.begin());
  std::copy(b.begin(), b.end(), out.begin() + static_cast<std::ptrdiff_t>(a.size()));
  return out;
}

enum class Status { NeedMore, Ok, BadLength, BadMessage };

// Parse has a single failure result, so the kind of failure is told from its error text. Any text
// without "does not decode" counts as BadLength, which means that rewording that message changes
// the status here. A block cut short is no failure: Parse succeeds and leaves complete unset.
Status Read(const Bytes& bytes, JoinBlock::Parsed& r, std::string& error) {
  error.clear();
  if (!JoinBlock::Parse(bytes.data(), bytes.size(), 64, r, error)) {
    return error.find("does not decode") != std::string::npos ? Status::BadMessage : Status::BadLength;
  }
  return r.complete ? Status::Ok : Status::NeedMore;
}

TEST(JoinBlockTest, Table) {
  // A negative token and a room id above INT32_MAX (2147483647) show up any loss of sign or of the
  // top bit on the way through.
  const Bytes block = Block(-123456789, 4000000000u);
  // 64 is the limit Read passes to Parse, so this block gets past the length check and fails only
  // at decoding, while 65 is refused from its four length bytes alone.
  Bytes longest = LengthPrefix(64);
  longest.resize(4 + 64, 0);  // 64 zero bytes: field 0 is no field, so this is not a message
  struct Case {
    const char* name;
    Bytes bytes;
    Status status;
    size_t consumed;
    const char* error;
  } cases[] = {
      {"empty", {}, Status::NeedMore, 0, ""},
      {"three length bytes", {5, 0, 0}, Status::NeedMore, 0, ""},
      {"length only", LengthPrefix(6), Status::NeedMore, 0, ""},
      {"block but its last byte", Bytes(block.begin(), block.end() - 1), Status::NeedMore, 0, ""},
      {"whole block", block, Status::Ok, block.size(), ""},
      {"block and action bytes", With(block, {1, 2, 3}), Status::Ok, block.size(), ""},
      {"length 0 (an empty message)", LengthPrefix(0), Status::Ok, 4, ""},
      {"length -1", LengthPrefix(-1), Status::BadLength, 0, "join block length -1 out of range"},
      {"length below int32 min + 1", LengthPrefix(INT32_MIN), Status::BadLength, 0,
       "join block length -2147483648 out of range"},
      {"length 65", LengthPrefix(65), Status::BadLength, 0, "join block length 65 out of range"},
      {"length 65 with its bytes", With(LengthPrefix(65), Bytes(65, 8)), Status::BadLength, 0,
       "join block length 65 out of range"},
      {"broken varint", With(LengthPrefix(2), {0x08, 0xff}), Status::BadMessage, 0, "join block does not decode"},
      {"64 zero bytes", longest, Status::BadMessage, 0, "join block does not decode"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    JoinBlock::Parsed r;
    std::string error;
    EXPECT_EQ(Read(c.bytes, r, error), c.status);
    EXPECT_EQ(error, c.error);
    // The consumed count is compared for complete blocks only; the 0 in the other rows is a filler
    // that nothing checks.
    if (r.complete) {
      EXPECT_EQ(r.consumed, c.consumed);
    }
  }
  JoinBlock::Parsed ok;
  std::string error;
  ASSERT_EQ(Read(block, ok, error), Status::Ok);
  EXPECT_EQ(ok.token, -123456789);
  EXPECT_EQ(ok.roomUid, 4000000000u);
}

TEST(JoinBlockTest, WhatBuildWritesParseReads) {
  struct Case {
    int32_t token;
    uint32_t room;
  } cases[] = {{0, 0}, {-7, 4000000000u}, {INT32_MAX, 1}, {INT32_MIN, 0xffffffffu}};
  for (const auto& c : cases) {
    const Bytes built = JoinBlock::Build(c.token, c.room);
    // Comparing with the handwritten block keeps Build and Parse from agreeing on a shared
    // mistake.
    EXPECT_EQ(built, Block(c.token, c.room)) << c.token;
    // Every prefix asks for more; the whole block, action bytes behind it, is read exactly.
    for (size_t k = 0; k < built.size(); ++k) {
      // The loop runs from the empty prefix to the block short of one byte, with a fresh result
      // each time so that nothing carries over from a shorter prefix.
      JoinBlock::Parsed r;
      std::string error;
      EXPECT_EQ(Read(Bytes(built.begin(), built.begin() + static_cast<std::ptrdiff_t>(k)), r, error), Status::NeedMore)
          << c.token << " at " << k;
    }
    JoinBlock::Parsed r;
    std::string error;
    ASSERT_EQ(Read(With(built, {9, 9}), r, error), Status::Ok) << error;
    // The two trailing bytes must stay unconsumed, since the caller finds the first action byte at
    // this offset.
    EXPECT_EQ(r.consumed, built.size());
    EXPECT_EQ(r.token, c.token);
    EXPECT_EQ(r.roomUid, c.room);
  }
}

}  // namespace
