#pragma once
// Room commands. Main thread only.
#include <string>

class CmdRoom {
 public:
  // Opens a wait for the next lobby packet, then asks the lobby for a room.
  static void JoinRoom(const std::string& playerName);
};
