#pragma once
// What the relay client needs from its match host and from the application root, as plain
// functions, so that the relay needs no session code.
#include <functional>

#include "base/MainThreadPoster.h"

struct RelayHooks {
  // The host's action queue (GameMono::AddAction): the slot report goes through it. When
  // absent, the report is made at once during the poll (on the main thread).
  MainThreadPoster addAction;
  // The root's main-thread queue (GameMain::PushMainThreadFunc): SYNC_BEGIN, SYNC_END and the
  // transport's failure report go through it. Required for those to be seen.
  MainThreadPoster pushMainThreadFunc;
  // The host's debug flag: true switches catch-up off. Read on the main thread at each poll.
  std::function<bool()> ignoreSync;
  // Debug mode only: the loopback puts the local input into the last slot. Read once, at Init.
  std::function<bool()> isPlayer2;
  // Called on the TCP transport's receive thread whenever bytes arrived, so that the host's
  // loop can wake and poll at once (FrameLoop::Wake). Must only signal.
  std::function<void()> onArrival;
};
