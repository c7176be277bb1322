#pragma once
// The lobby schema's small enums under the names the client uses for them, expanded at build
// time from the schema's own lists (jproto::LOGIN_RESULT_TYPE, CHAT_TYPE, BATTLE_EVENT), so
// their values are the wire values by construction.
#include "bus/ProtoEnumLists.h"

#define BP_LOBBY_ENUM_MEMBER(name, value) name = value,

enum class LOGIN_RESULT_TYPE { BP_LOGIN_RESULT_TYPE_LIST(BP_LOBBY_ENUM_MEMBER) };

enum class CHAT_TYPE { BP_CHAT_TYPE_LIST(BP_LOBBY_ENUM_MEMBER) };

enum class BATTLE_EVENT { BP_BATTLE_EVENT_LIST(BP_LOBBY_ENUM_MEMBER) };

#undef BP_LOBBY_ENUM_MEMBER
