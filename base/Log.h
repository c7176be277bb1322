#pragma once
// The one log of the program. Each call formats its pattern with numbered placeholders
// ("{0}", "{1}", ...) and writes exactly one line. Text that comes from files, the network
// or players is an argument, never the pattern: Log::Info("k:{0}", text).
//
// Log::Info and Log::Err are the game's two calls and both write at the ordinary level
// (Level::Log); the engine's own messages carry their level (Warn, Error, Write).
//
// A tagged entry (DebugAt, InfoAt, WarnAt, ErrorAt, WriteAt: the server's calls) names its
// component and connection and is written as one stamped line of base/LogLine's format on
// every sink. Entries below the minimum level (Debug, unless lowered) are dropped.
//
// Every line goes to three kinds of sink: standard error (unless echo is switched off), the
// log file once one is open (stamped with the time and the level), and every listener (the
// debug console, tests). Line breaks and carriage returns are written as "\n" and "\r" on
// standard error, in the file and to line listeners, so a line of the log is always one call;
// entry listeners get the message and the stack text as written, with their level.
//
// Callable from any thread. Standard error and the file are written under the lock, so lines
// never interleave; listeners are called outside it, in the order the lines were written by
// one thread, so a listener may log again and must itself only append under a lock. Once
// RemoveListener returns, the listener is not running on any thread and is never called
// again, so its owner may go (removing it from inside a listener call returns at once: that
// call may still be running on another thread). So never remove a listener while holding a
// lock that the listener itself takes.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <fmt/format.h>

class Log {
 public:
  enum class Level { Error, Assert, Warning, Log, Exception, Debug };
  // "Error", "Assert", "Warning", "Log", "Exception", "Debug".
  static const char* LevelName(Level level);

  // Sees each line as standard error shows it.
  using Listener = std::function<void(const std::string& line)>;
  // Sees the level, the message as written and the stack text (empty where there is none).
  using EntryListener = std::function<void(Level level, const std::string& message, const std::string& stack)>;

  template <class... Args>
  static void Info(fmt::format_string<Args...> pattern, Args&&... args) {
    Write(Level::Log, fmt::format(pattern, std::forward<Args>(args)...));
  }
  template <class... Args>
  static void Err(fmt::format_string<Args...> pattern, Args&&... args) {
    Write(Level::Log, fmt::format(pattern, std::forward<Args>(args)...));
  }
  template <class... Args>
  static void Warn(fmt::format_string<Args...> pattern, Args&&... args) {
    Write(Level::Warning, fmt::format(pattern, std::forward<Args>(args)...));
  }
  template <class... Args>
  static void Error(fmt::format_string<Args...> pattern, Args&&... args) {
    Write(Level::Error, fmt::format(pattern, std::forward<Args>(args)...));
  }

  // A tagged entry of `component`, about connection `connId` (0: none).
  template <class... Args>
  static void DebugAt(std::string_view component, uint64_t connId, fmt::format_string<Args...> pattern,
                      Args&&... args) {
    if (Enabled(Level::Debug))
      WriteAt(Level::Debug, component, connId, fmt::format(pattern, std::forward<Args>(args)...));
  }
  template <class... Args>
  static void InfoAt(std::string_view component, uint64_t connId, fmt::format_string<Args...> pattern, Args&&... args) {
    if (Enabled(Level::Log)) WriteAt(Level::Log, component, connId, fmt::format(pattern, std::forward<Args>(args)...));
  }
  template <class... Args>
  static void WarnAt(std::string_view component, uint64_t connId, fmt::format_string<Args...> pattern, Args&&... args) {
    if (Enabled(Level::Warning)) {
      WriteAt(Level::Warning, component, connId, fmt::format(pattern, std::forward<Args>(args)...));
    }
  }
  template <class... Args>
  static void ErrorAt(std::string_view component, uint64_t connId, fmt::format_string<Args...> pattern,
                      Args&&... args) {
    if (Enabled(Level::Error))
      WriteAt(Level::Error, component, connId, fmt::format(pattern, std::forward<Args>(args)...));
  }
  static void WriteAt(Level level, std::string_view component, uint64_t connId, std::string_view message);
  // Text that came from a peer, quoted for a log line (base/LogLine).
  static std::string Quote(std::string_view userText);

  // Entries below `level` are dropped; the order is Debug < Log < Warning < Error (Assert and
  // Exception count as Error). Log by default.
  static void SetMinLevel(Level level);
  static bool Enabled(Level level);

  // Writes one finished line at the ordinary level.
  static void Write(const std::string& line) { Write(Level::Log, line); }
  static void Write(Level level, const std::string& message, const std::string& stack = {});

  // Each returns a handle for RemoveListener.
  static int AddListener(Listener listener);
  static int AddListener(EntryListener listener);
  static void RemoveListener(int handle);

  // Standard error is on by default; tests and the headless script runner may turn it off.
  static void SetEcho(bool toStderr);

  // Opens (appending) boxparty.log in folder, creating the folder; false with a line on
  // standard error when that fails, and logging goes on without a file. The file is closed
  // on exec, so programs we start (the browser) do not inherit it.
  static bool OpenFile(const std::filesystem::path& folder);
  // Opens (appending) the file at `path` itself, created 0600: the server's log file.
  static bool OpenFileAt(const std::filesystem::path& path);
  static void CloseFile();
  static std::filesystem::path FilePath();
};
