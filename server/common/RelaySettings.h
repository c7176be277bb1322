#pragma once
// The relay's limits and deadlines. ServerConfig fills it from the "relay.*" keys; tests and
// benchmarks build one by hand.
#include <cstddef>
#include <cstdint>
#include <string>

#include "net/wire/WireDefaults.h"

struct RelaySettings {
  std::string bind = "127.0.0.1";
  uint16_t port = WireDefaults::kRelayPort;  // 0: a free port of the system's choosing
  int maxConnections = 1024;            // open relay connections at once
  int maxPerAddress = 64;               // of those, from one remote address
  int joinTimeoutMs = 5000;             // the join block must be complete within this
  int maxSlots = 64;                    // N in the join block: 0..64
  int refusalsPerMinuteBar = 20;        // this many refused joins in a minute bar the address
  int framesPerSecond = 30;
  int startAfterFirstAdmissionMs = 10000;  // the clock starts at the latest this long after the first slot
  int noAdmissionEndMs = 30000;            // a room nobody joins ends this long after it was opened
  int noLiveConnectionEndMs = 10000;       // a running room with no live connection ends after this
  int lingerSeconds = 60;                  // connections and clock kept after the battle ended
  int maxBytesPerSecond = 256;             // action bytes from one connection; above, it is closed
  size_t maxUnsentBytes = 256 * 1024;      // queued for one connection; above, it is closed
  uint32_t firstRoomUid = 1;
};
