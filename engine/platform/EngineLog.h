#pragma once
// The engine log. Every line goes to standard error (unless echo is off), to the log file
// when one is open, and to every listener (the debug console sees level, message and the
// stack text where there is one). Lines never carry a line break in the file or on
// standard error: one call, one line. Callable from any thread; listeners are called
// outside the lock, so a listener may log again, and must itself only append under a lock.
// Once RemoveListener returns, the listener is not running on any thread and is never
// called again, so its owner may go (removing it from inside a listener call returns at
// once: that call may still be running on another thread). So never remove a listener
// while holding a lock that the listener itself takes.
#include <fmt/format.h>

#include <filesystem>
#include <functional>
#include <string>

enum class LogLevel { Error, Assert, Warning, Log, Exception };

// "Error", "Assert", "Warning", "Log", "Exception".
const char* LogLevelName(LogLevel level);

class EngineLog {
 public:
  using Listener =
      std::function<void(LogLevel level, const std::string& message, const std::string& stack)>;

  template <class... Args>
  static void Info(fmt::format_string<Args...> pattern, Args&&... args) {
    Write(LogLevel::Log, fmt::format(pattern, std::forward<Args>(args)...));
  }
  template <class... Args>
  static void Warn(fmt::format_string<Args...> pattern, Args&&... args) {
    Write(LogLevel::Warning, fmt::format(pattern, std::forward<Args>(args)...));
  }
  template <class... Args>
  static void Err(fmt::format_string<Args...> pattern, Args&&... args) {
    Write(LogLevel::Error, fmt::format(pattern, std::forward<Args>(args)...));
  }

  static void Write(LogLevel level, const std::string& message, const std::string& stack = {});

  static int AddListener(Listener listener);
  static void RemoveListener(int handle);

  // Opens (appending) boxparty.log in folder, creating the folder; false with a line on
  // standard error when that fails, and logging goes on without a file.
  static bool OpenFile(const std::filesystem::path& folder);
  static void CloseFile();
  static std::filesystem::path FilePath();

  static void SetEcho(bool toStderr);
};
