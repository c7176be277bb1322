// Fuzz target: the relay's join block, both ends. Whatever the bytes, Parse answers without
// reading past them, and its answer is consistent: a complete block consumes exactly its four
// length bytes and N more, with N in range; every shorter prefix of a good block asks for
// more; every longer input gives the same block; and a wrong length is seen as soon as its
// four bytes are. And the block Build writes for a token and room id taken from the bytes is
// read back as exactly those, with nothing left over.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "net/wire/JoinBlock.h"
#include "tests/fuzz/FuzzInputs.h"

namespace {
constexpr int32_t kMaxLength = 64;
enum class Status { NeedMore, Ok, BadLength, BadMessage };

Status Read(const uint8_t* data, size_t size, JoinBlock::Parsed& r) {
  std::string error;
  if (!JoinBlock::Parse(data, size, kMaxLength, r, error)) {
    FuzzInputs::Check(!error.empty());
    return r.length < 0 || r.length > kMaxLength ? Status::BadLength : Status::BadMessage;
  }
  return r.complete ? Status::Ok : Status::NeedMore;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  JoinBlock::Parsed full;
  const Status status = Read(data, size, full);
  switch (status) {
    case Status::Ok:
      FuzzInputs::Check(full.length >= 0 && full.length <= kMaxLength);
      FuzzInputs::Check(full.consumed == 4 + static_cast<size_t>(full.length) && full.consumed <= size);
      break;
    case Status::BadLength: FuzzInputs::Check(size >= 4); break;
    case Status::BadMessage: FuzzInputs::Check(size >= 4 + static_cast<size_t>(full.length)); break;
    case Status::NeedMore: FuzzInputs::Check(size < 4 || size < 4 + static_cast<size_t>(full.length)); break;
  }
  // Bytes arriving one read at a time: every prefix agrees with the whole.
  const size_t upTo = size < 4 + kMaxLength + 8 ? size : 4 + kMaxLength + 8;
  for (size_t k = 0; k <= upTo; ++k) {
    JoinBlock::Parsed part;
    const Status partStatus = Read(data, k, part);
    if (k < 4) {
      FuzzInputs::Check(partStatus == Status::NeedMore);
    } else if (status == Status::BadLength) {
      FuzzInputs::Check(partStatus == Status::BadLength && part.length == full.length);
    } else if (status != Status::NeedMore && k >= 4 + static_cast<size_t>(full.length)) {
      FuzzInputs::Check(partStatus == status && part.token == full.token && part.roomUid == full.roomUid);
    } else {
      FuzzInputs::Check(partStatus == Status::NeedMore);
    }
  }
  // Build: the first eight bytes as a token and a room id.
  if (size >= 8) {
    int32_t token = 0;
    uint32_t roomUid = 0;
    std::memcpy(&token, data, 4);
    std::memcpy(&roomUid, data + 4, 4);
    const std::vector<uint8_t> block = JoinBlock::Build(token, roomUid);
    JoinBlock::Parsed back;
    FuzzInputs::Check(Read(block.data(), block.size(), back) == Status::Ok);
    FuzzInputs::Check(back.consumed == block.size() && back.token == token && back.roomUid == roomUid);
  }
  return 0;
}
