#pragma once
// The line format of a tagged log entry, the one the server writes:
// "<UTC time to the ms> <LEVEL> <component> #<connection id> <message>", the connection id "-"
// when the entry belongs to no connection. Text that came from a peer always goes through
// Quote(), so a name or chat line can neither start a new log line nor fake one.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/Log.h"

class LogLine {
 public:
  // The whole line, stamped with the current time; line breaks in the message are written as
  // "\n" and "\r" like every line of the log.
  static std::string Tagged(Log::Level level, std::string_view component, uint64_t connId, std::string_view message);
  // "DEBUG", "INFO", "WARN", "ERROR" (and "ASSERT", "EXCEPTION").
  static const char* TagName(Log::Level level);
  // "..." around the text; quotes, backslashes, control characters and DEL escaped.
  static std::string Quote(std::string_view userText);
  // Line breaks and carriage returns as "\n" and "\r".
  static std::string OneLine(std::string_view text);
};
