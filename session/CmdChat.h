#pragma once
// Chat requests to the lobby. Room chat is what the views send; world chat has no view.
#include <string>

class CmdChat {
 public:
  static void SendRoomMsg(const std::string& msg);
  static void SendWorldMsg(const std::string& msg);
};
