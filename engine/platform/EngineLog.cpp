#include "engine/platform/EngineLog.h"

#include <fmt/chrono.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {
// A listener is called outside the lock, so another thread may be inside it when its owner
// removes it; the entry counts the calls in progress, and removal waits for them to end.
struct Entry {
  int handle = 0;
  EngineLog::Listener listener;
  std::atomic<int> calls{0};
  std::atomic<bool> removed{false};
};

// Listener calls this thread is inside: a listener that removes a listener must not wait
// for a call that can only end after it returns.
thread_local int callDepth = 0;

struct State {
  std::mutex lock;
  std::vector<std::shared_ptr<Entry>> listeners;
  int nextHandle = 1;
  std::FILE* file = nullptr;
  std::filesystem::path filePath;
  bool echo = true;
};

State& S() {
  static State* state = new State();  // never destroyed: threads may log while the program exits
  return *state;
}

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
  std::vector<std::shared_ptr<Entry>> listeners;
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
      std::fflush(s.file);
    }
    listeners = s.listeners;
  }
  for (auto& entry : listeners) {
    // Counted before the check: a removal either sees this call or is seen by it. The
    // guard uncounts it even when the listener throws.
    struct InCall {
      Entry& e;
      explicit InCall(Entry& entry) : e(entry) {
        e.calls.fetch_add(1);
        ++callDepth;
      }
      ~InCall() {
        --callDepth;
        e.calls.fetch_sub(1);
      }
    } inCall(*entry);
    if (!entry->removed.load()) entry->listener(level, message, stack);
  }
}

int EngineLog::AddListener(Listener listener) {
  State& s = S();
  std::lock_guard guard(s.lock);
  auto entry = std::make_shared<Entry>();
  entry->handle = s.nextHandle++;
  entry->listener = std::move(listener);
  s.listeners.push_back(entry);
  return entry->handle;
}

void EngineLog::RemoveListener(int handle) {
  State& s = S();
  std::shared_ptr<Entry> gone;
  {
    std::lock_guard guard(s.lock);
    auto it = std::find_if(s.listeners.begin(), s.listeners.end(),
                           [handle](auto& entry) { return entry->handle == handle; });
    if (it == s.listeners.end()) return;
    gone = *it;
    s.listeners.erase(it);
  }
  gone->removed.store(true);
  if (callDepth > 0) return;
  // Calls are short (a listener only appends under a lock): wait them out.
  while (gone->calls.load() != 0) std::this_thread::yield();
}

bool EngineLog::OpenFile(const std::filesystem::path& folder) {
  State& s = S();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  std::filesystem::path path = folder / "boxparty.log";
  // "e": close-on-exec, so the browser started through xdg-open does not hold our log open.
  std::FILE* file = std::fopen(path.c_str(), "ae");
  std::lock_guard guard(s.lock);
  if (!file) {
    std::fprintf(stderr, "cannot open the log file %s\n", path.c_str());
    return false;
  }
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
