#pragma once
// One client request of the lobby, decoded from its packet: which of the seven requests it is
// and its message. The lobby dispatches on it; the fuzz target drives the same decoding.

#include <cstdint>
#include <string>

#include "net/wire/proto/BattleDataType.pb.h"
#include "net/wire/proto/LoginDataType.pb.h"
#include "net/wire/proto/chatDataType.pb.h"

struct LobbyRequest {
  enum class Kind { Heart, Login, Create, Join, Chat, Report, Digest, Unknown };

  // Unknown for every packet type that is no client request (notifications, operations, ...).
  static Kind KindOf(int32_t type);
  static const char* Name(Kind kind);
  // Decodes `data` as the message of `type`; false when it does not decode (the message
  // parser refuses truncated fields and invalid UTF-8 in text fields).
  static bool Decode(int32_t type, const std::string& data, LobbyRequest& out);
  // Account names: 1 to 24 characters, none a control character.
  static bool ValidName(const std::string& name);
  static constexpr size_t kMaxPasswordBytes = 128;

  Kind kind = Kind::Unknown;
  std::string name;  // login and create
  std::string pwd;
  jproto::ChatRequest chat;
  jproto::BattleEventReportRequest report;
  jproto::WorldDigestReportRequest digest;
};
