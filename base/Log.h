#pragma once
// The two logging calls of the whole program. Each call formats its pattern with numbered
// placeholders ("{0}", "{1}", ...) and writes exactly one line. Text that comes from files,
// the network or players is an argument, never the pattern: Log::Info("k:{0}", text).
//
// Both calls write at the same, ordinary level. Every line goes to standard error (unless
// echo is switched off) and to every listener; the engine adds its log file and the debug
// console as listeners. Callable from any thread; listeners are called outside the lock,
// in the order the lines were written by one thread. RemoveListener returns only when no
// other thread is still inside the listener, so its owner may go right after.
#include <fmt/format.h>

#include <functional>
#include <string>

class Log {
 public:
  using Listener = std::function<void(const std::string& line)>;

  template <class... Args>
  static void Info(fmt::format_string<Args...> pattern, Args&&... args) {
    Write(fmt::format(pattern, std::forward<Args>(args)...));
  }
  template <class... Args>
  static void Err(fmt::format_string<Args...> pattern, Args&&... args) {
    Write(fmt::format(pattern, std::forward<Args>(args)...));
  }

  // Writes one finished line; line breaks inside it are written as "\n" so that a line of
  // the log is always one call.
  static void Write(std::string line);

  // Returns a handle for RemoveListener.
  static int AddListener(Listener listener);
  static void RemoveListener(int handle);

  // Standard error is on by default; tests and the headless script runner may turn it off.
  static void SetEcho(bool toStderr);
};
