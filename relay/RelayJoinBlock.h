#pragma once
// The join block that opens a relay connection: the encoded RelayJoinAuth (token and room id
// from the lobby's JoinRoomNotify), preceded by its length as four little-endian bytes. The
// room flow builds it; the relay client and its transport send it unchanged.
#include <cstdint>
#include <vector>

class RelayJoinBlock {
 public:
  static std::vector<uint8_t> Build(int32_t token, uint32_t roomUid);
};
