#pragma once
// The lobby packet types under the names the client uses for them. The values are the wire
// values of the schema's jproto::PKT_TYPE (a test checks that they agree); the names are
// also the message-bus keys of decoded packets, so they keep their historic spelling
// (HeratRequest, JoinRoomRquest).
//
// The bus needs no protobuf, so this header stands apart from the generated one.
#include <cstdint>
#include <span>
#include <string_view>

enum class PKT_TYPE : int32_t {
  None = 0,
  RequestMin = 1,
  HeratRequest = 50,
  JoinRoomRquest = 100,
  LoginAuthRequest = 200,
  CreateUserRequest = 201,
  ChatRequest = 210,
  BattleEndNotify = 220,  // a notification from the lobby, although it lies in the request range
  BattleEventReportRequest = 221,
  RequestMax = 10000,

  NotifyMin = 10001,
  JoinRoomNotify = 10002,
  RoomInfoNotify = 10003,
  LoginResultNotify = 10010,
  HeratNotify = 10020,
  KickOutNotify = 10021,
  ChatNotify = 10030,
  NotifyMax = 20000,

  OperateMin = 20001,
  JoinRequestOperate = 20002,
  JoinResponseOperate = 20003,
  RoomInfoUptOperate = 20010,
  RoomDestroyOperate = 20011,
  BattleLostConnOperate = 20012,
  RelayTimeOutOperate = 20013,
  UserDataNotify = 20020,  // from the lobby, although it lies in the operation range
  OperateMax = 30000,
};

// The client name of a packet type; empty for a value that has no member.
std::string_view EnumName(PKT_TYPE v);

// Every member, in value order (for tables and tests).
struct PktTypeEntry {
  PKT_TYPE value;
  std::string_view name;
};
std::span<const PktTypeEntry> PktTypeTable();
