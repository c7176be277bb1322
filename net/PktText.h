#pragma once
// How lobby packets appear in log lines: the client name of the packet type (its number when
// it has none), and a message as protobuf's one-line text form with UTF-8 left readable.
// A password field ("pwd") that is set is shown as "***": the password never reaches the log,
// the log file or the debug console.
#include <string>

#include <google/protobuf/message.h>

#include "bus/PktType.h"

class PktText {
 public:
  static std::string TypeName(PKT_TYPE type);
  static std::string ForLog(const google::protobuf::Message& msg);
};
