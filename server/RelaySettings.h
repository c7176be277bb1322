#pragma once
// Settings of the relay side, filled from the server configuration.

#include <cstddef>
#include <cstdint>
#include <string>

struct RelaySettings {
  std::string bind = "127.0.0.1"; uint16_t port = 6671;
  int maxConnections = 1024; int maxPerAddress = 64;
  int joinTimeoutMs = 5000; int maxSlots = 64;               // N in the join block: 0..64
  int refusalsPerMinuteBar = 20; int framesPerSecond = 30;
  int startAfterFirstAdmissionMs = 10000; int noAdmissionEndMs = 30000;
  int noLiveConnectionEndMs = 10000; int lingerSeconds = 60;
  int maxBytesPerSecond = 256; size_t maxUnsentBytes = 256 * 1024;
  uint32_t firstRoomUid = 1;
};
