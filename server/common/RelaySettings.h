#pragma once
// The relay's limits and deadlines (rows in server/common/ServerSettingsTable.h). ServerConfig
// fills it from the "relay.*" keys (threads 0 there becomes the machine's cores, at most 8);
// tests and benchmarks build one by hand, where threads 0 runs one event loop, as 1 does.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "server/common/ListenSettings.h"
#include "server/common/ServerSettingsTable.h"

struct RelaySettings : ListenSettings {
  RelaySettings() : ListenSettings(BP_LISTEN_DEFAULTS_relay) {}
  BP_SETTINGS_RELAY(BP_SETTING_FIELD)
  // Not settings of their own: the top-level bind and rooms.first_uid.
  std::string bind = "127.0.0.1";
  uint32_t firstRoomUid = 1;
};
