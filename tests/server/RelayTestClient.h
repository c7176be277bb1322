#pragma once
// A small blocking relay client for tests: connects to 127.0.0.1 (optionally from another
// loopback address), writes raw bytes and reads with a generous limit, so that a server that
// misbehaves fails the test instead of hanging it.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <sys/socket.h>

#include "net/wire/proto/RoomDataType.pb.h"
#include "tests/server/LoopbackSocket.h"

class RelayTestClient {
 public:
  using Bytes = std::vector<uint8_t>;
  static constexpr int kWaitMs = 10000;

  explicit RelayTestClient(uint16_t port, const char* fromAddress = nullptr, const char* toAddress = nullptr)
      : sock_(port, fromAddress, toAddress) {}
  RelayTestClient(const RelayTestClient&) = delete;
  RelayTestClient& operator=(const RelayTestClient&) = delete;

  bool Connected() const { return sock_.Connected(); }

  static Bytes JoinBlock(int32_t token, uint32_t roomUid) {
    jproto::RelayJoinAuth auth;
    auth.set_token(token);
    auth.set_roomuid(roomUid);
    const std::string body = auth.SerializeAsString();
    const Bytes n = LengthPrefix(static_cast<int32_t>(body.size()));
    Bytes b(4 + body.size());
    std::copy(n.begin(), n.end(), b.begin());
    std::copy(body.begin(), body.end(), b.begin() + 4);
    return b;
  }
  static Bytes LengthPrefix(int32_t n) {
    const auto u = static_cast<uint32_t>(n);
    return {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
            static_cast<uint8_t>(u >> 24)};
  }

  void Write(const Bytes& data) { sock_.WriteAll(data.data(), data.size()); }

  // Exactly `count` bytes, or fewer when the server closed or nothing came in time.
  Bytes Read(size_t count, int timeoutMs = kWaitMs) {
    Bytes out;
    while (out.size() < count) {
      if (!sock_.WaitReadable(timeoutMs)) break;
      uint8_t buf[4096];
      const size_t want = std::min(count - out.size(), sizeof buf);
      const ssize_t n = ::recv(sock_.Fd(), buf, want, 0);
      if (n <= 0) {
        closedByPeer = true;
        break;
      }
      out.insert(out.end(), buf, buf + n);
    }
    return out;
  }

  // Whatever arrives within `timeoutMs` of quiet (for "nothing more came").
  Bytes ReadPending(int timeoutMs = 50) {
    Bytes out;
    while (sock_.WaitReadable(timeoutMs)) {
      uint8_t buf[4096];
      const ssize_t n = ::recv(sock_.Fd(), buf, sizeof buf, 0);
      if (n <= 0) {
        closedByPeer = true;
        break;
      }
      out.insert(out.end(), buf, buf + n);
    }
    return out;
  }

  // True when the server closes the connection; `received` gets whatever came before.
  bool WaitClosed(Bytes* received = nullptr, int timeoutMs = kWaitMs) {
    while (!closedByPeer && sock_.WaitReadable(timeoutMs)) {
      uint8_t buf[4096];
      const ssize_t n = ::recv(sock_.Fd(), buf, sizeof buf, 0);
      if (n <= 0) {
        closedByPeer = true;
        break;
      }
      if (received != nullptr) received->insert(received->end(), buf, buf + n);
    }
    return closedByPeer;
  }

  void Close() { sock_.Close(); }
  int Fd() const { return sock_.Fd(); }

 private:
  LoopbackSocket sock_;
  bool closedByPeer = false;
};
