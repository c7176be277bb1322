// The join block on bytes alone: what is complete, what is wrong, what is left for later.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "server/RelayJoinParser.h"
#include "tests/server/RelayTestClient.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Status = RelayJoinParser::Status;

// Joins two byte runs into one buffer, sized up front so that the second copy can start at
// a.size(); either run may be empty.
Bytes With(const Bytes& a, const Bytes& b) {
  Bytes out(a.size() + b.size());
  std::copy(a.begin(), a.end(), out.begin());
  std::copy(b.begin(), b.end(), out.begin() + static_cast<std::ptrdiff_t>(a.size()));
  return out;
}

TEST(RelayJoinParserTest, Table) {
  // The token is negative and the uid is above 2147483647, so a mix-up of signed and unsigned in
  // either field would change the values checked at the end.
  const Bytes block = RelayTestClient::JoinBlock(-123456789, 4000000000u);
  // 64 equals the limit given to Parse below, so this row gets past the length check and fails
  // only in decoding: BadMessage, where 65 gives BadLength.
  Bytes longest = RelayTestClient::LengthPrefix(64);
  longest.resize(4 + 64, 0);  // 64 zero bytes: field 0 is no field, so this is not a message
  struct Case {
    const char* name;
    Bytes bytes;
    Status status;
    // Counts the 4 length bytes plus the message, without any action bytes behind it: length 0
    // consumes 4. Compared for Ok rows only; the 0 in the others is a filler.
    size_t consumed;
  } cases[] = {
      {"empty", {}, Status::NeedMore, 0},
      {"three length bytes", {5, 0, 0}, Status::NeedMore, 0},
      {"length only", RelayTestClient::LengthPrefix(6), Status::NeedMore, 0},
      {"block but its last byte", Bytes(block.begin(), block.end() - 1), Status::NeedMore, 0},
      {"whole block", block, Status::Ok, block.size()},
      {"block and action bytes", With(block, {1, 2, 3}), Status::Ok, block.size()},
      {"length 0 (an empty message)", RelayTestClient::LengthPrefix(0), Status::Ok, 4},
      {"length -1", RelayTestClient::LengthPrefix(-1), Status::BadLength, 0},
      {"length below int32 min + 1", RelayTestClient::LengthPrefix(INT32_MIN), Status::BadLength, 0},
      {"length 65", RelayTestClient::LengthPrefix(65), Status::BadLength, 0},
      {"length 65 with its bytes", With(RelayTestClient::LengthPrefix(65), Bytes(65, 8)), Status::BadLength, 0},
      {"broken varint", With(RelayTestClient::LengthPrefix(2), {0x08, 0xff}), Status::BadMessage, 0},
      {"64 zero bytes", longest, Status::BadMessage, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = RelayJoinParser::Parse(c.bytes.data(), c.bytes.size(), 64);
    EXPECT_EQ(r.status, c.status);
    if (r.status == Status::Ok) {
      EXPECT_EQ(r.consumed, c.consumed);
    }
  }
  // The table compares status and size only, so the decoded fields are checked here.
  const auto ok = RelayJoinParser::Parse(block.data(), block.size(), 64);
  EXPECT_EQ(ok.token, -123456789);
  EXPECT_EQ(ok.roomUid, 4000000000u);
}

}  // namespace
