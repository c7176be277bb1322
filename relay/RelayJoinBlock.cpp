/*
 * Serializes a token and room id into one length-prefixed byte block.
 */
#include "relay/RelayJoinBlock.h"

#include <algorithm>
#include <string>

#include "net/wire/proto/RoomDataType.pb.h"

std::vector<uint8_t> RelayJoinBlock::Build(int32_t token, uint32_t roomUid) {
  jproto::RelayJoinAuth auth;
  auth.set_token(token);
  auth.set_roomuid(roomUid);
  const std::string body = auth.SerializeAsString();
  const auto n = static_cast<uint32_t>(body.size());
  std::vector<uint8_t> block(4 + body.size());
  // Shifting gives low byte first on any host; the count leaves out the prefix itself, so a
  // 10-byte body starts 10, 0, 0, 0.
  for (int i = 0; i < 4; ++i) block[static_cast<size_t>(i)] = static_cast<uint8_t>(n >> (8 * i));
  std::copy(body.begin(), body.end(), block.begin() + 4);
  return block;
}
