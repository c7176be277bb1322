#pragma once
// The named events of the message bus. The key of an event on the bus is the member's name
// exactly as written here; EnumName returns it, or an empty view for a value without a name
// (the bus then uses the decimal number). Member names are distinct across all event enums.
//
// Each enum is written once, as a list: the members (numbered from 0 in list order) and
// their names are both expanded from it.
#include <string_view>

#define BP_GAME_EVENT_LIST(X) \
  X(SCORE) X(RED_LIGHT) X(SYNC_BEGIN) X(SYNC_END) X(PLAYER_ENTER) X(PLAYER_EXIT) X(PLAYER_DATA_UPT) X(GAME_OVER)
#define BP_LOGIN_EVENT_LIST(X) X(LOGIN_FINISH) X(LOGIN_FAIL)
#define BP_LOAD_EVENT_LIST(X) X(GAME_SCENE_LOAD_OK) X(MAIN_SCENE_LOAD_OK)
#define BP_PKT_EVENT_LIST(X) X(RECV_PKT) X(HANDLED)
#define BP_SOCKET_EVENT_LIST(X) X(CONNECT_RESULT) X(ERROR) X(RELAY_SOCKET_ERR) X(CONNECT_FAIL)
#define BP_USER_EVENT_LIST(X) X(REMOVE_SELF) X(UPDATE)
#define BP_CHAT_EVENT_LIST(X) X(CHAT_NOTIFY)

// Every event enum with its list, for the expansions below and in BusEvents.cpp.
#define BP_BUS_EVENT_ENUMS(E)           \
  E(GameEvent, BP_GAME_EVENT_LIST)      \
  E(LOGIN_EVENT, BP_LOGIN_EVENT_LIST)   \
  E(LOAD_EVENT, BP_LOAD_EVENT_LIST)     \
  E(PKT_EVENT, BP_PKT_EVENT_LIST)       \
  E(SOCKET_EVENT, BP_SOCKET_EVENT_LIST) \
  E(UserEvent, BP_USER_EVENT_LIST)      \
  E(ChatEvent, BP_CHAT_EVENT_LIST)

#define BP_BUS_EVENT_MEMBER(name) name,
#define BP_BUS_EVENT_ENUM(Enum, LIST)            \
  enum class Enum { LIST(BP_BUS_EVENT_MEMBER) }; \
  std::string_view EnumName(Enum v);
BP_BUS_EVENT_ENUMS(BP_BUS_EVENT_ENUM)
#undef BP_BUS_EVENT_ENUM
#undef BP_BUS_EVENT_MEMBER
