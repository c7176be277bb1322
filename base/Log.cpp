#include "base/Log.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A listener is called outside the lock, so another thread may be inside it when its owner
// removes it; the entry counts the calls in progress, and removal waits for them to end.
struct Entry {
  int handle = 0;
  Log::Listener listener;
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
};

LogState& State() {
  static LogState* state = new LogState();  // never destroyed: threads may log at exit
  return *state;
}

std::string OneLine(std::string line) {
  std::string out;
  out.reserve(line.size());
  for (char c : line) {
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

}  // namespace

void Log::Write(std::string line) {
  line = OneLine(std::move(line));
  LogState& s = State();
  std::vector<std::shared_ptr<Entry>> snapshot;
  bool echo;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    echo = s.echo;
    snapshot = s.listeners;
  }
  if (echo) {
    std::fprintf(stderr, "%s\n", line.c_str());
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
    if (!entry->removed.load()) entry->listener(line);
  }
}

int Log::AddListener(Listener listener) {
  LogState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  auto entry = std::make_shared<Entry>();
  entry->handle = s.nextHandle++;
  entry->listener = std::move(listener);
  s.listeners.push_back(entry);
  return entry->handle;
}

void Log::RemoveListener(int handle) {
  LogState& s = State();
  std::shared_ptr<Entry> gone;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    for (auto it = s.listeners.begin(); it != s.listeners.end(); ++it) {
      if ((*it)->handle == handle) {
        gone = *it;
        s.listeners.erase(it);
        break;
      }
    }
  }
  if (!gone) return;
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
