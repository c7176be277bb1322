#pragma once
// Opens a web page in the user's browser.
//
// Only http and https URLs are opened, and they are handed to `xdg-open` as one argument of
// an argument vector (posix_spawnp, no shell), so no character of a URL that came from a
// server can run a command. Anything else is refused with one log line. Headless (no
// display), the URL is only logged. Main thread only.
#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "base/LogSink.h"

class ManagedThread;

class Browser {
 public:
  Browser(bool headless, LogSink log, std::string opener = "xdg-open");
  ~Browser();
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

  // The browser of the running program, set by the program at start (null before).
  static Browser* Shared();
  static void SetShared(Browser* browser);

  // Returns whether the URL was handed on (logged, when headless). `done`, when given, is
  // told on the main thread whether a browser opened (the opener ended well); the opener is
  // waited for on a thread of its own, so none is left a zombie.
  bool OpenURL(const std::string& url, std::function<void(bool opened)> done = {});

 private:
  void JoinWaiters();

  bool headless;
  LogSink log;
  std::string opener;
  std::vector<ManagedThread*> waiters;  // one per opener, each ends when its opener ends
};
