// Fuzz target: the relay's join block reader. Whatever the bytes, it answers without reading
// past them, and its answer is consistent: a complete block consumes exactly its four length
// bytes and N more, with N in range; every shorter prefix of a good block asks for more; every
// longer input gives the same block; and a wrong length is seen as soon as its four bytes are.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "server/RelayJoinParser.h"
#include "tests/fuzz/FuzzInputs.h"

namespace {
constexpr int32_t kMaxLength = 64;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using Status = RelayJoinParser::Status;
  const auto full = RelayJoinParser::Parse(data, size, kMaxLength);
  switch (full.status) {
    case Status::Ok:
      FuzzInputs::Check(full.length >= 0 && full.length <= kMaxLength);
      FuzzInputs::Check(full.consumed == 4 + static_cast<size_t>(full.length) && full.consumed <= size);
      break;
    case Status::BadLength:
      FuzzInputs::Check(size >= 4 && (full.length < 0 || full.length > kMaxLength));
      break;
    case Status::BadMessage:
      FuzzInputs::Check(size >= 4 + static_cast<size_t>(full.length));
      break;
    case Status::NeedMore:
      FuzzInputs::Check(size < 4 || size < 4 + static_cast<size_t>(full.length));
      break;
  }
  // Bytes arriving one read at a time: every prefix agrees with the whole.
  const size_t upTo = size < 4 + kMaxLength + 8 ? size : 4 + kMaxLength + 8;
  for (size_t k = 0; k <= upTo; ++k) {
    const auto part = RelayJoinParser::Parse(data, k, kMaxLength);
    if (k < 4) {
      FuzzInputs::Check(part.status == Status::NeedMore);
    } else if (full.status == Status::BadLength) {
      FuzzInputs::Check(part.status == Status::BadLength && part.length == full.length);
    } else if (full.status != Status::NeedMore && k >= 4 + static_cast<size_t>(full.length)) {
      FuzzInputs::Check(part.status == full.status && part.token == full.token && part.roomUid == full.roomUid);
    } else {
      FuzzInputs::Check(part.status == Status::NeedMore);
    }
  }
  return 0;
}
