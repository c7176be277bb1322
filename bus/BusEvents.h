#pragma once
// The named events of the message bus. The key of an event on the bus is the member's name
// exactly as written here; EnumName returns it, or an empty view for a value without a name
// (the bus then uses the decimal number). Member names are distinct across all event enums.
#include <string_view>

enum class GameEvent {
  SCORE = 0,
  RED_LIGHT = 1,
  SYNC_BEGIN = 2,
  SYNC_END = 3,
  PLAYER_ENTER = 4,
  PLAYER_EXIT = 5,
  PLAYER_DATA_UPT = 6,
  GAME_OVER = 7,
};

enum class LOGIN_EVENT {
  LOGIN_FINISH = 0,
  LOGIN_FAIL = 1,
};

enum class LOAD_EVENT {
  GAME_SCENE_LOAD_OK = 0,
  MAIN_SCENE_LOAD_OK = 1,
};

enum class PKT_EVENT {
  RECV_PKT = 0,
  HANDLED = 1,
};

enum class SOCKET_EVENT {
  CONNECT_RESULT = 0,
  ERROR = 1,
  RELAY_SOCKET_ERR = 2,
};

enum class UserEvent {
  REMOVE_SELF = 0,
  UPDATE = 1,
};

enum class ChatEvent {
  CHAT_NOTIFY = 0,
};

std::string_view EnumName(GameEvent v);
std::string_view EnumName(LOGIN_EVENT v);
std::string_view EnumName(LOAD_EVENT v);
std::string_view EnumName(PKT_EVENT v);
std::string_view EnumName(SOCKET_EVENT v);
std::string_view EnumName(UserEvent v);
std::string_view EnumName(ChatEvent v);
