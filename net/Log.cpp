/*
 * Turns each message into a single line, then sends it to stderr and to the registered listeners.
 * One mutex guards the listeners, the handle counter and the echo flag, and it is held only while
 * they are copied or changed.
 */
#include "Log.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

namespace {

struct LogState {
  std::mutex lock;
  std::map<int, Log::Listener> listeners;  // ordered by handle: registration order
  int nextHandle = 1;
  bool echo = true;
};

LogState& State() {
  static LogState* state = new LogState();  // never destroyed: threads may log at exit
  return *state;
}

// Escapes line breaks so that one message stays one output line: a line feed becomes the two
// characters backslash and n.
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
  std::vector<Listener> snapshot;
  bool echo;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    echo = s.echo;
    snapshot.reserve(s.listeners.size());
    // Copied so that the listeners run without the lock: one may log, add or remove listeners
    // without deadlocking. A listener removed after this copy can still get this line.
    for (auto& [handle, listener] : s.listeners) snapshot.push_back(listener);
  }
  if (echo) {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
  for (auto& listener : snapshot) listener(line);
}

int Log::AddListener(Listener listener) {
  LogState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  int handle = s.nextHandle++;
  s.listeners.emplace(handle, std::move(listener));
  return handle;
}

void Log::RemoveListener(int handle) {
  LogState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.listeners.erase(handle);
}

void Log::SetEcho(bool toStderr) {
  LogState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.echo = toStderr;
}
