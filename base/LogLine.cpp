/*
 * Builds the text of log lines from a UTC stamp, a level tag and escaped text. Tagged joins the
 * parts and flattens the message through OneLine, while Quote is a separate step that callers
 * apply to a piece of text before putting it in a message.
 */
#include "base/LogLine.h"

#include <chrono>
#include <ctime>

#include <fmt/format.h>

namespace {

std::string TimeStamp() {
  auto now = std::chrono::system_clock::now();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  std::time_t secs = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  // gmtime_r fills our own tm, where gmtime would share one between threads that log at once.
  gmtime_r(&secs, &tm);
  // tm counts years from 1900 and months from 0. With ms = 1500 the result is
  // "1970-01-01T00:00:01.500Z".
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                     tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms % 1000));
}

}  // namespace

const char* LogLine::TagName(Log::Level level) {
  switch (level) {
    case Log::Level::Debug: return "DEBUG";
    case Log::Level::Log: return "INFO";
    case Log::Level::Warning: return "WARN";
    case Log::Level::Error: return "ERROR";
    case Log::Level::Assert: return "ASSERT";
    case Log::Level::Exception: return "EXCEPTION";
  }
  return "INFO";
}

std::string LogLine::OneLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out;
}

// Only the message is flattened, so `component` must hold no line break. Connection 7 is written
// "#7".
std::string LogLine::Tagged(Log::Level level, std::string_view component, uint64_t connId, std::string_view message) {
  std::string line = TimeStamp();
  line += ' ';
  line += TagName(level);
  line += ' ';
  line += component;
  line += connId == 0 ? std::string(" #-") : fmt::format(" #{}", connId);
  line += ' ';
  line += OneLine(message);
  return line;
}

std::string LogLine::Quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  // Unsigned, because a negative char would pass the test below 0x20 and UTF-8 bytes would be
  // escaped; as it is, 0x1b becomes "\x1b" and bytes from 0x80 up stay unchanged.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += fmt::format("\\x{:02x}", c);
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}
