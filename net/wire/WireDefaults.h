#pragma once
// The defaults both programs share: the four ports of the reference server and the version
// of this release (the client's, and the one the server's version check announces). Each is
// written here and nowhere else; settings on either side may override them for one run.
#include <cstddef>
#include <cstdint>

struct WireDefaults {
  static constexpr const char* kVersion = "0.0.4";
  static constexpr uint16_t kLobbyPort = 6666;
  static constexpr uint16_t kHttpPort = 6670;
  static constexpr uint16_t kRelayPort = 6671;
  static constexpr uint16_t kPingPort = 6672;
  // The HTTP server on this machine, the client's default for its URLs.
  static constexpr const char* kLocalHttp = "http://127.0.0.1:6670";
};

// kLocalHttp spells kHttpPort: the two cannot drift apart.
static_assert([] {
  const char* s = WireDefaults::kLocalHttp;
  size_t n = 0;
  while (s[n] != '\0') ++n;
  uint32_t port = 0, scale = 1;
  while (n > 0 && s[n - 1] >= '0' && s[n - 1] <= '9') {
    port += static_cast<uint32_t>(s[--n] - '0') * scale;
    scale *= 10;
  }
  return n > 0 && s[n - 1] == ':' && port == WireDefaults::kHttpPort;
}());
