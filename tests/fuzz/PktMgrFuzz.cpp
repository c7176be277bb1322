// Fuzz target: every decoder of the packet registry. The first byte picks the packet type,
// the rest is its body. A body either decodes and is announced, or is refused with an
// exception, which the connection's delivery catches; nothing else may happen.
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "base/Log.h"
#include "net/PktMgr.h"
#include "net/wire/proto/BattleDataType.pb.h"
#include "net/wire/proto/HeartDataType.pb.h"
#include "net/wire/proto/LoginDataType.pb.h"
#include "net/wire/proto/RoomDataType.pb.h"
#include "net/wire/proto/UserDataType.pb.h"
#include "net/wire/proto/chatDataType.pb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    Log::SetEcho(false);
    return true;
  }();
  (void)quiet;
  if (size == 0) return 0;
  JMsg::Bytes body(data + 1, data + size);
  try {
    switch (data[0] % 8) {
      case 0: PktMgr::Decode<jproto::BattleEndNotify>(PKT_TYPE::BattleEndNotify, body); break;
      case 1: PktMgr::Decode<jproto::ChatNotify>(PKT_TYPE::ChatNotify, body); break;
      case 2: PktMgr::Decode<jproto::HeartNotify>(PKT_TYPE::HeratNotify, body); break;
      case 3: PktMgr::Decode<jproto::JoinRoomNotify>(PKT_TYPE::JoinRoomNotify, body); break;
      case 4: PktMgr::Decode<jproto::KickOutNotify>(PKT_TYPE::KickOutNotify, body); break;
      case 5: PktMgr::Decode<jproto::LoginResultNotify>(PKT_TYPE::LoginResultNotify, body); break;
      case 6: PktMgr::Decode<jproto::RoomInfoNotify>(PKT_TYPE::RoomInfoNotify, body); break;
      default: PktMgr::Decode<jproto::UserDataNotify>(PKT_TYPE::UserDataNotify, body); break;
    }
  } catch (const std::runtime_error&) {
    // refused: the packet is lost, the connection goes on
  }
  return 0;
}
