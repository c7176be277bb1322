#pragma once
// The lobby packet types under the names the client uses for them. Members, wire values and
// names all come from the schema's jproto::PKT_TYPE (net/proto/PktType.proto), expanded at
// build time from its one list; the names are also the message-bus keys of decoded packets,
// so they keep their historic spelling (HeratRequest, JoinRoomRquest). BattleEndNotify is a
// notification from the lobby although it lies in the request range, UserDataNotify one
// although it lies in the operation range.
//
// The bus needs no protobuf, so this header stands apart from the generated one.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "bus/ProtoEnumLists.h"

enum class PKT_TYPE : int32_t {
#define BP_PKT_TYPE_MEMBER(name, value) name = value,
  BP_PKT_TYPE_LIST(BP_PKT_TYPE_MEMBER)
#undef BP_PKT_TYPE_MEMBER
};

// The client name of a packet type; empty for a value that has no member.
std::string_view EnumName(PKT_TYPE v);

// Every member, in value order (for tables and tests).
struct PktTypeEntry {
  PKT_TYPE value;
  std::string_view name;
};
std::span<const PktTypeEntry> PktTypeTable();

// The number of members, and a member's position in PktTypeTable() (-1 for a value that has
// no member): a table with one slot per packet type (the lobby's decoders) is indexed by it.
constexpr size_t kPktTypeCount = 0
#define BP_PKT_TYPE_COUNT(name, value) +1
    BP_PKT_TYPE_LIST(BP_PKT_TYPE_COUNT);
#undef BP_PKT_TYPE_COUNT
int PktTypeIndex(PKT_TYPE v);
