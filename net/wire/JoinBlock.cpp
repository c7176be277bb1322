/*
 * Packs a token and room id into a length-prefixed protobuf block, and reads one back from bytes
 * that may still be arriving. Parse keeps nothing between calls, so a caller short of bytes passes
 * the whole block again from its first byte.
 */
#include "net/wire/JoinBlock.h"

#include <algorithm>

#include <fmt/format.h>

#include "net/wire/proto/RoomDataType.pb.h"

std::vector<uint8_t> JoinBlock::Build(int32_t token, uint32_t roomUid) {
  jproto::RelayJoinAuth auth;
  auth.set_token(token);
  auth.set_roomuid(roomUid);
  const std::string body = auth.SerializeAsString();
  const auto n = static_cast<uint32_t>(body.size());
  std::vector<uint8_t> block(4 + body.size());
  for (int i = 0; i < 4; ++i) block[static_cast<size_t>(i)] = static_cast<uint8_t>(n >> (8 * i));
  std::copy(body.begin(), body.end(), block.begin() + 4);
  return block;
}

bool JoinBlock::Parse(const uint8_t* data, size_t size, int32_t maxLength, Parsed& out, std::string& error) {
  out = Parsed{};
  if (size < 4) return true;
  uint32_t raw = 0;
  for (int i = 0; i < 4; ++i) raw |= static_cast<uint32_t>(data[i]) << (8 * i);
  out.length = static_cast<int32_t>(raw);
  // Checked before the cast to size_t: the bytes ff ff ff ff read as -1, which would turn into a
  // huge count.
  if (out.length < 0 || out.length > maxLength) {
    error = fmt::format("join block length {} out of range", out.length);
    return false;
  }
  const auto n = static_cast<size_t>(out.length);
  // The subtraction cannot underflow after the check for 4 bytes above.
  if (size - 4 < n) return true;
  jproto::RelayJoinAuth auth;
  if (!auth.ParseFromArray(data + 4, out.length)) {
    error = "join block does not decode";
    return false;
  }
  out.complete = true;
  out.consumed = 4 + n;
  out.token = auth.token();
  out.roomUid = auth.roomuid();
  return true;
}
