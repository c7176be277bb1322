/*
 * Gathers log lines under a mutex and hands out copies.
 */
#pragma once
// Collects what a service logs, from any thread.
#include <mutex>
#include <string>
#include <vector>

#include "base/LogSink.h"

class LogCollector {
 public:
  // The returned function keeps `this`, so the collector must outlive its users.
  LogSink Sink() {
    return [this](const std::string& line) {
      std::lock_guard<std::mutex> lock(mutex);
      lines.push_back(line);
    };
  }
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> lock(mutex);
    return lines;
  }
  std::string All() {
    std::string all;
    // Lines() locks by itself; holding the mutex here would deadlock.
    for (const auto& line : Lines()) all += line + "\n";
    return all;
  }

 private:
  std::mutex mutex;
  std::vector<std::string> lines;
};
