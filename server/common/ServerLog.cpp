/*
 * Turns each message into one finished line and hands it to standard error, an optional file and
 * the listeners. Write() builds the line before taking the mutex, so the lock covers only the
 * output, and concurrent lines reach every sink whole and in the same order. The setters change
 * those sinks under the same mutex. The minimum level is a separate atomic, so a message below it
 * is dropped without locking.
 */
#include "server/common/ServerLog.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

struct LogState {
  std::mutex mutex;
  std::FILE* file = nullptr;
  bool toStderr = true;
  std::vector<std::function<void(LogLevel, const std::string&)>> listeners;
};

// Never destroyed: threads may still log while statics go away at exit.
LogState& State() {
  static LogState* state = new LogState();
  return *state;
}

std::atomic<int> minLevel{static_cast<int>(LogLevel::Info)};

std::string TimeStamp() {
  auto now = std::chrono::system_clock::now();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  // Whole seconds go to gmtime_r and the remainder is printed as the fraction: 1700000001234 ms
  // gives second 1700000001 and ".234".
  std::time_t secs = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", tm.tm_year + 1900, tm.tm_mon + 1,
                     tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms % 1000));
}

}  // namespace

const char* ServerLog::LevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Debug: return "DEBUG";
    case LogLevel::Info: return "INFO";
    case LogLevel::Warn: return "WARN";
    case LogLevel::Error: return "ERROR";
  }
  return "?";
}

bool ServerLog::Enabled(LogLevel level) {
  // Relies on the enumerators rising with severity: with the minimum at Warn (2), Info (1) is
  // dropped and Error (3) passes.
  return static_cast<int>(level) >= minLevel.load(std::memory_order_relaxed);
}

void ServerLog::SetMinLevel(LogLevel level) { minLevel.store(static_cast<int>(level)); }

void ServerLog::Write(LogLevel level, std::string_view component, uint64_t connId, std::string_view msg) {
  if (!Enabled(level)) return;
  std::string line = TimeStamp();
  line += ' ';
  line += LevelName(level);
  line += ' ';
  line += component;
  line += connId == 0 ? std::string(" #-") : fmt::format(" #{}", connId);
  line += ' ';
  // Messages are ours, but a stray newline from a library error text must not split a line.
  for (char c : msg) line += (c == '\n' || c == '\r') ? ' ' : c;
  LogState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.toStderr) std::fprintf(stderr, "%s\n", line.c_str());
  if (s.file) {
    std::fprintf(s.file, "%s\n", line.c_str());
    // Flushed per line, so a later crash does not lose lines still in the stdio buffer.
    std::fflush(s.file);
  }
  for (auto& l : s.listeners) l(level, line);
}

std::string ServerLog::Quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  // Unsigned, because where char is signed, bytes from 0x80 up would be negative and count as
  // control characters; this way UTF-8 text passes unchanged.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // An escape byte 0x1b, for example, comes out as the four characters \x1b.
        if (c < 0x20 || c == 0x7f) out += fmt::format("\\x{:02x}", c);
        else out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

bool ServerLog::SetFile(const std::string& path) {
  LogState& s = State();
  std::FILE* f = nullptr;
  if (!path.empty()) {
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    // The new file is opened before the old one is touched, so on failure logging continues to the
    // old file.
    if (fd < 0) return false;
    f = ::fdopen(fd, "a");
    if (!f) {
      ::close(fd);
      return false;
    }
  }
  // Swapped under the lock, so no Write() is still using the old file when it is closed.
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.file) std::fclose(s.file);
  s.file = f;
  return true;
}

void ServerLog::AddListener(std::function<void(LogLevel, const std::string&)> listener) {
  LogState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.listeners.push_back(std::move(listener));
}

void ServerLog::ClearListeners() {
  LogState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.listeners.clear();
}

void ServerLog::SetStderr(bool on) {
  LogState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.toStderr = on;
}
