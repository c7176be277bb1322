/*
 * Decodes the join block from the bytes received so far and keeps nothing between calls: while the
 * result is NeedMore, the caller passes the same bytes again with the new ones appended.
 */
#include "server/RelayJoinParser.h"

#include "net/wire/proto/RoomDataType.pb.h"

RelayJoinParser::Result RelayJoinParser::Parse(const uint8_t* data, size_t size, int32_t maxLength) {
  Result r;
  if (size < 4) return r;
  uint32_t raw = 0;
  for (int i = 0; i < 4; ++i) raw |= static_cast<uint32_t>(data[i]) << (8 * i);
  r.length = static_cast<int32_t>(raw);
  if (r.length < 0 || r.length > maxLength) {
    r.status = Status::BadLength;
    return r;
  }
  const auto n = static_cast<size_t>(r.length);
  // With N = 6 the block is complete from size 10 on. The subtraction cannot wrap, because sizes
  // below 4 have already returned.
  if (size - 4 < n) return r;
  jproto::RelayJoinAuth auth;
  if (!auth.ParseFromArray(data + 4, r.length)) {
    r.status = Status::BadMessage;
    return r;
  }
  r.status = Status::Ok;
  r.consumed = 4 + n;
  r.token = auth.token();
  r.roomUid = auth.roomuid();
  return r;
}

std::string_view RelayJoinParser::Describe(Status s) {
  switch (s) {
    case Status::NeedMore: return "join block incomplete";
    case Status::Ok: return "join block read";
    case Status::BadLength: return "join block length out of range";
    case Status::BadMessage: return "join block does not decode";
  }
  return "join block unreadable";
}
