/*
 * Turns a packet type and its raw bytes into a LobbyRequest: the type picks the kind, the kind
 * picks the protobuf message to parse, and the fields the lobby uses are moved or parsed into the
 * output. KindOf, Name and Decode switch over the same kinds, so a new request needs a case in all
 * three. ValidName stands apart from decoding: the server applies it to a decoded name before a
 * login starts.
 */
#include "server/lobby/LobbyRequest.h"

#include "net/wire/proto/HeartDataType.pb.h"
#include "net/wire/proto/PktType.pb.h"
#include "net/wire/proto/RoomDataType.pb.h"

LobbyRequest::Kind LobbyRequest::KindOf(int32_t type) {
  switch (type) {
    case jproto::HERAT_REQUEST: return Kind::Heart;
    case jproto::LOGIN_AUTH_REQUEST: return Kind::Login;
    case jproto::CREATE_USER_REQUEST: return Kind::Create;
    case jproto::JOIN_ROOM_RQUEST: return Kind::Join;
    case jproto::CHAT_REQUEST: return Kind::Chat;
    case jproto::BATTLE_EVENT_REPORT_REQUEST: return Kind::Report;
    case jproto::WORLD_DIGEST_REPORT_REQUEST: return Kind::Digest;
    default: return Kind::Unknown;
  }
}

const char* LobbyRequest::Name(Kind kind) {
  switch (kind) {
    case Kind::Heart: return "HeartRequest";
    case Kind::Login: return "LoginAuthRequest";
    case Kind::Create: return "CreateUserRequest";
    case Kind::Join: return "JoinRoomRequest";
    case Kind::Chat: return "ChatRequest";
    case Kind::Report: return "BattleEventReportRequest";
    case Kind::Digest: return "WorldDigestReportRequest";
    case Kind::Unknown: return "unknown";
  }
  return "?";
}

// The kind is set before the parse, so the caller can name the request in its log line even when
// this returns false. An unknown type returns true, which lets the server ignore it instead of
// closing.
bool LobbyRequest::Decode(int32_t type, const std::string& data, LobbyRequest& out) {
  out.kind = KindOf(type);
  switch (out.kind) {
    case Kind::Heart: {
      jproto::HeartRequest m;
      return m.ParseFromString(data);
    }
    case Kind::Login: {
      jproto::LoginAuthRequest m;
      if (!m.ParseFromString(data)) return false;
      out.name = std::move(*m.mutable_name());
      out.pwd = std::move(*m.mutable_pwd());
      return true;  // the version field is not read
    }
    case Kind::Create: {
      jproto::CreateUserRequest m;
      if (!m.ParseFromString(data)) return false;
      out.name = std::move(*m.mutable_name());
      out.pwd = std::move(*m.mutable_pwd());
      return true;
    }
    case Kind::Join: {
      jproto::JoinRoomRequest m;  // its name is not trusted: the account's is used
      return m.ParseFromString(data);
    }
    case Kind::Chat: return out.chat.ParseFromString(data);
    case Kind::Report: return out.report.ParseFromString(data);
    case Kind::Digest: return out.digest.ParseFromString(data);
    case Kind::Unknown: return true;
  }
  return false;
}

bool LobbyRequest::ValidName(const std::string& name) {
  size_t chars = 0;
  for (size_t i = 0; i < name.size();) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    uint32_t cp;
    size_t len;
    if (c < 0x80) {
      cp = c;
      len = 1;
    } else if ((c >> 5) == 6) {
      cp = c & 0x1f;
      len = 2;
    } else if ((c >> 4) == 14) {
      cp = c & 0x0f;
      len = 3;
    } else if ((c >> 3) == 30) {
      cp = c & 0x07;
      len = 4;
    } else return false;
    if (i + len > name.size()) return false;
    // Each following byte adds six bits: C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9, one character
    // from two bytes.
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(name[i + k]) & 0x3f);
    // C0 and C1 controls, DEL, and the two separators that break lines in some viewers.
    if (cp < 0x20 || (cp >= 0x7f && cp <= 0x9f) || cp == 0x2028 || cp == 0x2029) return false;
    i += len;
    ++chars;
  }
  // Counts code points, not bytes, so 24 characters may take up to 96 bytes.
  return chars >= 1 && chars <= 24;
}
