#pragma once
// The server's log: one line per event, to standard error and optionally a file.
// A line is "<UTC time to the ms> <LEVEL> <component> #<connection id> <message>" (connection
// id "-" when the event belongs to no connection). Text that came from a client always goes
// through Quote(), so a name or chat line can neither start a new log line nor fake one.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

enum class LogLevel { Debug, Info, Warn, Error };

class ServerLog {
 public:
  static void Write(LogLevel level, std::string_view component, uint64_t connId, std::string_view msg);

  template <class... A>
  static void Debug(std::string_view comp, uint64_t connId, fmt::format_string<A...> f, A&&... a) {
    if (Enabled(LogLevel::Debug)) Write(LogLevel::Debug, comp, connId, fmt::format(f, std::forward<A>(a)...));
  }
  template <class... A>
  static void Info(std::string_view comp, uint64_t connId, fmt::format_string<A...> f, A&&... a) {
    if (Enabled(LogLevel::Info)) Write(LogLevel::Info, comp, connId, fmt::format(f, std::forward<A>(a)...));
  }
  template <class... A>
  static void Warn(std::string_view comp, uint64_t connId, fmt::format_string<A...> f, A&&... a) {
    if (Enabled(LogLevel::Warn)) Write(LogLevel::Warn, comp, connId, fmt::format(f, std::forward<A>(a)...));
  }
  template <class... A>
  static void Error(std::string_view comp, uint64_t connId, fmt::format_string<A...> f, A&&... a) {
    if (Enabled(LogLevel::Error)) Write(LogLevel::Error, comp, connId, fmt::format(f, std::forward<A>(a)...));
  }

  // "..." around the text; quotes, backslashes, control characters and DEL escaped.
  static std::string Quote(std::string_view userText);

  static void SetMinLevel(LogLevel level);
  static bool Enabled(LogLevel level);
  // Appends to `path` (created 0600); an empty path closes the file. False when it cannot open.
  static bool SetFile(const std::string& path);
  // Listeners see every written line (tests); they are called under the log's lock, so a
  // listener only records and never logs.
  static void AddListener(std::function<void(LogLevel, const std::string& line)> listener);
  static void ClearListeners();
  // Standard error on or off (tests and benchmarks keep their output readable).
  static void SetStderr(bool on);
  static const char* LevelName(LogLevel level);
};
