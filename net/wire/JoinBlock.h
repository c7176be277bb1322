#pragma once
// The join block that opens a relay connection: a signed 32-bit little-endian length N, then
// N bytes of an encoded RelayJoinAuth (token and room id from the lobby's JoinRoomNotify).
// The client's room flow builds it and its relay transport sends it unchanged; the relay
// server parses it. Pure: no socket, no state, so it can be fuzzed and tested on bytes alone.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class JoinBlock {
 public:
  struct Parsed {
    bool complete = false;  // false: more bytes are needed (and nothing seen so far is wrong)
    int32_t length = 0;     // N, once the first four bytes are in
    size_t consumed = 0;    // 4 + N when complete
    int32_t token = 0;
    uint32_t roomUid = 0;
  };

  static std::vector<uint8_t> Build(int32_t token, uint32_t roomUid);

  // Reads the block at the start of the `size` bytes the connection sent; bytes after it are
  // left alone (they are the first action bytes). False, with `error` saying why, when the
  // block can never be right: N below 0 or above `maxLength`, or N bytes that are not a
  // RelayJoinAuth.
  static bool Parse(const uint8_t* data, size_t size, int32_t maxLength, Parsed& out, std::string& error);
};
