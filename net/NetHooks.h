#pragma once
// What the lobby connection needs from the application root, as plain functions, so that the
// connection needs no session code. Every hook has a default that works without a root (the
// frame loop's queue, never quitting, no address settings).
#include <functional>
#include <string>

#include "base/MainThreadPoster.h"

struct NetHooks {
  // The root's main-thread queue (GameMain::PushMainThreadFunc): failures are announced
  // through it. Default: the frame loop's queue.
  MainThreadPoster pushMainThreadFunc;
  // True once the application shuts down: a failure then is not announced.
  std::function<bool()> isAppQuit;
  // The address lookup's settings: the version-check URL and the lobby port to read, and
  // where the address found goes (lobby and relay alike).
  std::function<std::string()> versionCheckUrl;
  std::function<int()> gameSvrPort;
  std::function<void(const std::string& addr)> setServerAddr;
};
