#include "base/Log.h"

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

#include <fcntl.h>
#include <fmt/chrono.h>
#include <unistd.h>

#include "base/LogLine.h"

namespace {

// A listener is called outside the lock, so another thread may be inside it when its owner
// removes it; the entry counts the calls in progress, and removal waits for them to end.
// One of the two listeners is set.
struct Entry {
  int handle = 0;
  Log::Listener line;
  Log::EntryListener entry;
  std::atomic<int> calls{0};
  std::atomic<bool> removed{false};
};

// Listener calls this thread is inside: a listener that removes a listener must not wait
// for a call that can only end after it returns.
thread_local int callDepth = 0;

struct LogState {
  std::mutex lock;
  std::vector<std::shared_ptr<Entry>> listeners;  // registration order
  int nextHandle = 1;
  bool echo = true;
  std::FILE* file = nullptr;
  std::filesystem::path filePath;
};

LogState& State() {
  static LogState* state = new LogState();  // never destroyed: threads may log at exit
  return *state;
}

std::string OneLine(const std::string& text) { return LogLine::OneLine(text); }

std::atomic<int> minRank{1};

// Debug < Log < Warning < Error.
int Rank(Log::Level level) {
  switch (level) {
    case Log::Level::Debug: return 0;
    case Log::Level::Log: return 1;
    case Log::Level::Warning: return 2;
    default: return 3;
  }
}

int Add(std::shared_ptr<Entry> entry) {
  LogState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  entry->handle = s.nextHandle++;
  s.listeners.push_back(entry);
  return entry->handle;
}

}  // namespace

const char* Log::LevelName(Level level) {
  switch (level) {
    case Level::Error: return "Error";
    case Level::Assert: return "Assert";
    case Level::Warning: return "Warning";
    case Level::Log: return "Log";
    case Level::Exception: return "Exception";
    case Level::Debug: return "Debug";
  }
  return "Log";
}

namespace {
void Emit(Log::Level level, const std::string& line, bool stamped, const std::string& message,
          const std::string& stack);
}

void Log::Write(Level level, const std::string& message, const std::string& stack) {
  if (!Enabled(level)) return;
  std::string line = OneLine(message);
  if (!stack.empty()) line += " | " + OneLine(stack);
  Emit(level, line, false, message, stack);
}

void Log::WriteAt(Level level, std::string_view component, uint64_t connId, std::string_view message) {
  if (!Enabled(level)) return;
  std::string line = LogLine::Tagged(level, component, connId, message);
  Emit(level, line, true, std::string(message), {});
}

std::string Log::Quote(std::string_view userText) { return LogLine::Quote(userText); }

void Log::SetMinLevel(Level level) { minRank.store(Rank(level)); }

bool Log::Enabled(Level level) { return Rank(level) >= minRank.load(std::memory_order_relaxed); }

namespace {
// Standard error and the file under the lock, then the listeners outside it. A stamped line
// (a tagged entry) goes to the file as it is.
void Emit(Log::Level level, const std::string& line, bool stamped, const std::string& message,
          const std::string& stack) {
  LogState& s = State();
  std::vector<std::shared_ptr<Entry>> snapshot;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.echo) std::fprintf(stderr, "%s\n", line.c_str());
    if (s.file && stamped) {
      std::fprintf(s.file, "%s\n", line.c_str());
      std::fflush(s.file);
    } else if (s.file) {
      auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
      std::string stamp = fmt::format("{:%Y-%m-%dT%H:%M:%S}", now);
      std::fprintf(s.file, "%s [%s] %s\n", stamp.c_str(), Log::LevelName(level), line.c_str());
      std::fflush(s.file);
    }
    snapshot = s.listeners;
  }
  for (auto& entry : snapshot) {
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
    if (entry->removed.load()) continue;
    if (entry->line) {
      entry->line(line);
    } else {
      entry->entry(level, message, stack);
    }
  }
}
}  // namespace

int Log::AddListener(Listener listener) {
  auto entry = std::make_shared<Entry>();
  entry->line = std::move(listener);
  return Add(std::move(entry));
}

int Log::AddListener(EntryListener listener) {
  auto entry = std::make_shared<Entry>();
  entry->entry = std::move(listener);
  return Add(std::move(entry));
}

void Log::RemoveListener(int handle) {
  LogState& s = State();
  std::shared_ptr<Entry> gone;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    auto it =
        std::find_if(s.listeners.begin(), s.listeners.end(), [handle](auto& entry) { return entry->handle == handle; });
    if (it == s.listeners.end()) return;
    gone = *it;
    s.listeners.erase(it);
  }
  gone->removed.store(true);
  if (callDepth > 0) return;
  // Calls are short (a listener only appends under a lock): wait them out.
  while (gone->calls.load() != 0) std::this_thread::yield();
}

void Log::SetEcho(bool toStderr) {
  LogState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.echo = toStderr;
}

bool Log::OpenFile(const std::filesystem::path& folder) {
  LogState& s = State();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  std::filesystem::path path = folder / "boxparty.log";
  // "e": close-on-exec, so the browser started through xdg-open does not hold our log open.
  std::FILE* file = std::fopen(path.c_str(), "ae");
  std::lock_guard<std::mutex> guard(s.lock);
  if (!file) {
    std::fprintf(stderr, "cannot open the log file %s\n", path.c_str());
    return false;
  }
  if (s.file) std::fclose(s.file);
  s.file = file;
  s.filePath = path;
  return true;
}

bool Log::OpenFileAt(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  std::FILE* file = fd < 0 ? nullptr : ::fdopen(fd, "a");
  if (!file) {
    if (fd >= 0) ::close(fd);
    return false;
  }
  LogState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.file) std::fclose(s.file);
  s.file = file;
  s.filePath = path;
  return true;
}

void Log::CloseFile() {
  LogState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.file) std::fclose(s.file);
  s.file = nullptr;
  s.filePath.clear();
}

std::filesystem::path Log::FilePath() {
  LogState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.filePath;
}
