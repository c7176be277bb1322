#pragma once
// What each of the four listening ports (lobby, relay, ping, HTTP) has: its port and how many
// connections it holds at once, in all and from one remote address. The settings table gives
// each port its defaults and reads "<port>.port", "<port>.max_connections" and
// "<port>.max_per_address".
#include <cstdint>

struct ListenSettings {
  constexpr ListenSettings(uint16_t port, int maxConnections, int maxPerAddress)
      : port(port), maxConnections(maxConnections), maxPerAddress(maxPerAddress) {}

  uint16_t port;       // 0: a free port of the system's choosing
  int maxConnections;  // open connections at once
  int maxPerAddress;   // of those, from one remote address
};
