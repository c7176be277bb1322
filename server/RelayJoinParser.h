#pragma once
// Reads the join block a relay connection opens with: a signed 32-bit little-endian length N,
// then N bytes of an encoded RelayJoinAuth. Pure: no socket, no state, so it can be fuzzed and
// tested on bytes alone.
#include <cstddef>
#include <cstdint>
#include <string_view>

class RelayJoinParser {
 public:
  enum class Status {
    NeedMore,    // the block is not complete yet (and nothing seen so far is wrong)
    Ok,          // token and roomUid are set; `consumed` bytes belong to the block
    BadLength,   // N is below 0 or above the allowed maximum
    BadMessage,  // the N bytes are not a RelayJoinAuth
  };
  struct Result {
    Status status = Status::NeedMore;
    int32_t length = 0;   // N, once the first four bytes are in
    size_t consumed = 0;  // 4 + N when Ok
    int32_t token = 0;
    uint32_t roomUid = 0;
  };

  // `data` holds the first `size` bytes the connection sent; bytes after the block are left
  // alone (they are the first action bytes).
  static Result Parse(const uint8_t* data, size_t size, int32_t maxLength);
  static std::string_view Describe(Status s);
};
