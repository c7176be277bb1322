#pragma once
// The one guard around code that must not let an exception cross the loop that called it:
// life cycle hooks, queued main-thread work, routines, touch handlers, drawing, listeners.
// An exception is logged at the Exception level as one line,
//   "<what> in <where>: <message>"   (or "<what>: <message>" when there is no where),
// and goes no further. Returns false when `fn` threw.
#include <exception>
#include <string_view>

#include "base/Log.h"

template <class Fn>
bool GuardedCall(std::string_view what, std::string_view where, Fn&& fn) {
  auto report = [&](std::string_view message) {
    if (where.empty()) {
      Log::Write(Log::Level::Exception, fmt::format("{0}: {1}", what, message));
    } else {
      Log::Write(Log::Level::Exception, fmt::format("{0} in {1}: {2}", what, where, message));
    }
  };
  try {
    fn();
    return true;
  } catch (const std::exception& e) {
    report(e.what());
  } catch (...) {
    report("an exception of unknown type");
  }
  return false;
}
