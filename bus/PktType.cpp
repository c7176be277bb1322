#include "bus/PktType.h"


namespace {

constexpr PktTypeEntry kTable[] = {
    {PKT_TYPE::None, "None"},
    {PKT_TYPE::RequestMin, "RequestMin"},
    {PKT_TYPE::HeratRequest, "HeratRequest"},
    {PKT_TYPE::JoinRoomRquest, "JoinRoomRquest"},
    {PKT_TYPE::LoginAuthRequest, "LoginAuthRequest"},
    {PKT_TYPE::CreateUserRequest, "CreateUserRequest"},
    {PKT_TYPE::ChatRequest, "ChatRequest"},
    {PKT_TYPE::BattleEndNotify, "BattleEndNotify"},
    {PKT_TYPE::BattleEventReportRequest, "BattleEventReportRequest"},
    {PKT_TYPE::RequestMax, "RequestMax"},
    {PKT_TYPE::NotifyMin, "NotifyMin"},
    {PKT_TYPE::JoinRoomNotify, "JoinRoomNotify"},
    {PKT_TYPE::RoomInfoNotify, "RoomInfoNotify"},
    {PKT_TYPE::LoginResultNotify, "LoginResultNotify"},
    {PKT_TYPE::HeratNotify, "HeratNotify"},
    {PKT_TYPE::KickOutNotify, "KickOutNotify"},
    {PKT_TYPE::ChatNotify, "ChatNotify"},
    {PKT_TYPE::NotifyMax, "NotifyMax"},
    {PKT_TYPE::OperateMin, "OperateMin"},
    {PKT_TYPE::JoinRequestOperate, "JoinRequestOperate"},
    {PKT_TYPE::JoinResponseOperate, "JoinResponseOperate"},
    {PKT_TYPE::RoomInfoUptOperate, "RoomInfoUptOperate"},
    {PKT_TYPE::RoomDestroyOperate, "RoomDestroyOperate"},
    {PKT_TYPE::BattleLostConnOperate, "BattleLostConnOperate"},
    {PKT_TYPE::RelayTimeOutOperate, "RelayTimeOutOperate"},
    {PKT_TYPE::UserDataNotify, "UserDataNotify"},
    {PKT_TYPE::OperateMax, "OperateMax"},
};

}  // namespace

std::string_view EnumName(PKT_TYPE v) {
  // The table is sorted by value, so a binary search would do; it is short enough that a
  // plain walk is clearer.
  for (const PktTypeEntry& e : kTable) {
    if (e.value == v) return e.name;
  }
  return {};
}

std::span<const PktTypeEntry> PktTypeTable() { return kTable; }
