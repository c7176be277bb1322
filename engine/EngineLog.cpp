/*
 * Sends each message to stderr, to an open log file and to registered listeners, with one
 * mutex-guarded State behind all the static methods. Write folds the message and stack into one
 * line for the two text outputs, copies the listeners while it holds the lock, and calls them
 * after releasing it.
 */
#include "engine/EngineLog.h"

#include <fmt/chrono.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

namespace {
struct State {
  std::mutex lock;
  std::vector<std::pair<int, EngineLog::Listener>> listeners;
  int nextHandle = 1;
  std::FILE* file = nullptr;
  std::filesystem::path filePath;
  bool echo = true;
};

State& S() {
  // Built on first use, so static initialisers elsewhere can log before main starts.
  static State state;
  return state;
}

// Keeps one log entry on one line: a line break becomes a backslash and an n, and a carriage
// return is dropped, so CR LF also gives a single mark.
std::string OneLine(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c != '\r') {
      out += c;
    }
  }
  return out;
}
}  // namespace

const char* LogLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Error: return "Error";
    case LogLevel::Assert: return "Assert";
    case LogLevel::Warning: return "Warning";
    case LogLevel::Log: return "Log";
    case LogLevel::Exception: return "Exception";
  }
  return "Log";
}

void EngineLog::Write(LogLevel level, const std::string& message, const std::string& stack) {
  State& s = S();
  // Listeners run from this copy without the lock, so one may log or remove itself without
  // deadlock. One removed meanwhile by another thread can still get this message.
  std::vector<Listener> listeners;
  {
    std::lock_guard guard(s.lock);
    std::string line = OneLine(message);
    if (!stack.empty()) line += " | " + OneLine(stack);
    if (s.echo) std::fprintf(stderr, "%s\n", line.c_str());
    if (s.file) {
      auto now = std::chrono::system_clock::now();
      std::string stamp = fmt::format("{:%Y-%m-%dT%H:%M:%S}",
                                      std::chrono::floor<std::chrono::seconds>(now));
      std::fprintf(s.file, "%s [%s] %s\n", stamp.c_str(), LogLevelName(level), line.c_str());
      // Flushed per line, so the entry has left the process's buffer if it crashes next.
      std::fflush(s.file);
    }
    listeners.reserve(s.listeners.size());
    for (auto& [handle, listener] : s.listeners) listeners.push_back(listener);
  }
  for (auto& listener : listeners) listener(level, message, stack);
}

int EngineLog::AddListener(Listener listener) {
  State& s = S();
  std::lock_guard guard(s.lock);
  int handle = s.nextHandle++;
  s.listeners.emplace_back(handle, std::move(listener));
  return handle;
}

void EngineLog::RemoveListener(int handle) {
  State& s = S();
  std::lock_guard guard(s.lock);
  std::erase_if(s.listeners, [handle](auto& entry) { return entry.first == handle; });
}

bool EngineLog::OpenFile(const std::filesystem::path& folder) {
  State& s = S();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  std::filesystem::path path = folder / "boxparty.log";
  std::FILE* file = std::fopen(path.c_str(), "a");
  std::lock_guard guard(s.lock);
  if (!file) {
    std::fprintf(stderr, "cannot open the log file %s\n", path.c_str());
    return false;
  }
  // The old file is closed only once the new one is open; a failed open leaves logging as it was.
  if (s.file) std::fclose(s.file);
  s.file = file;
  s.filePath = path;
  return true;
}

void EngineLog::CloseFile() {
  State& s = S();
  std::lock_guard guard(s.lock);
  if (s.file) std::fclose(s.file);
  s.file = nullptr;
  s.filePath.clear();
}

std::filesystem::path EngineLog::FilePath() {
  State& s = S();
  std::lock_guard guard(s.lock);
  return s.filePath;
}

void EngineLog::SetEcho(bool toStderr) {
  State& s = S();
  std::lock_guard guard(s.lock);
  s.echo = toStderr;
}
