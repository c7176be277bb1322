#pragma once
// One player of the room, in slot order: the name shown and the lobby's id of the player.
#include <string>

struct BATTLE_PLAYER_DATA {
  std::string playerName;
  std::string playerUid;
};
