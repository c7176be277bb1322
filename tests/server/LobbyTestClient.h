#pragma once
// A small blocking lobby client for tests: frames and sends packets, reads them back with a
// generous limit (a misbehaving server fails the test instead of hanging it), and tells an
// orderly close from silence.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include <google/protobuf/message_lite.h>
#include <sys/socket.h>

#include "net/wire/FrameCodec.h"
#include "net/wire/proto/LoginDataType.pb.h"
#include "net/wire/proto/PktData.pb.h"
#include "net/wire/proto/PktType.pb.h"
#include "net/wire/proto/UserDataType.pb.h"
#include "tests/server/LoopbackSocket.h"

class LobbyTestClient {
 public:
  static constexpr int kWaitMs = 10000;

  explicit LobbyTestClient(uint16_t port, const char* fromAddress = nullptr, const char* toAddress = nullptr)
      : sock_(port, fromAddress, toAddress) {}
  LobbyTestClient(const LobbyTestClient&) = delete;
  LobbyTestClient& operator=(const LobbyTestClient&) = delete;

  bool Connected() const { return sock_.Connected(); }

  void WriteRaw(const std::string& bytes) { sock_.WriteAll(bytes.data(), bytes.size()); }
  void Send(int32_t type, const google::protobuf::MessageLite& msg) {
    WriteRaw(FrameCodec::Encode(type, msg.SerializeAsString()));
  }
  static std::string Length(int32_t n) {
    auto u = static_cast<uint32_t>(n);
    return {static_cast<char>(u), static_cast<char>(u >> 8), static_cast<char>(u >> 16), static_cast<char>(u >> 24)};
  }

  struct Packet {
    int32_t type = 0;
    std::string data;
    int64_t seq = 0;  // arrival order on this connection
    template <class M>
    M As() const {
      M m;
      m.ParseFromString(data);
      return m;
    }
  };

  // The next packet (one held back by RecvType first), or nullopt when the server closed or
  // nothing came within `timeoutMs`.
  std::optional<Packet> Recv(int timeoutMs = kWaitMs) {
    if (!held_.empty()) {
      Packet p = std::move(held_.front());
      held_.pop_front();
      return p;
    }
    return ReadPacket(timeoutMs);
  }
  // The next packet of `type`. Heartbeats on the way are dropped (unless asked for); other
  // packets are held back for the next Recv or RecvType.
  std::optional<Packet> RecvType(int32_t type, int timeoutMs = kWaitMs) {
    for (auto it = held_.begin(); it != held_.end(); ++it) {
      if (it->type == type) {
        Packet p = std::move(*it);
        held_.erase(it);
        return p;
      }
    }
    for (int i = 0; i < 256; ++i) {
      auto p = ReadPacket(timeoutMs);
      if (!p || p->type == type) return p;
      if (p->type != kHeartNotify) held_.push_back(std::move(*p));
    }
    return std::nullopt;
  }
  // Logs in (or, with `create`, makes the account) and returns the result code: -1 without an
  // answer, -2 when the user data that follows success does not come (else kept in `user`).
  int Login(const std::string& name, const std::string& pwd, bool create = false,
            jproto::UserDataNotify* user = nullptr) {
    if (create) {
      jproto::CreateUserRequest req;
      req.set_name(name);
      req.set_pwd(pwd);
      Send(jproto::CREATE_USER_REQUEST, req);
    } else {
      jproto::LoginAuthRequest req;
      req.set_name(name);
      req.set_pwd(pwd);
      Send(jproto::LOGIN_AUTH_REQUEST, req);
    }
    auto p = RecvType(jproto::LOGIN_RESULT_NOTIFY);
    if (!p) return -1;
    const int r = p->As<jproto::LoginResultNotify>().result();
    if (r == jproto::AUTH_OK) {
      auto u = RecvType(jproto::USER_DATA_NOTIFY);
      if (!u) return -2;
      if (user) *user = u->As<jproto::UserDataNotify>();
    }
    return r;
  }

  // Returns once the server has handled everything sent before (a heartbeat round trip).
  bool Sync() {
    WriteRaw(FrameCodec::Encode(kHeartRequest, ""));
    return RecvType(kHeartNotify).has_value();
  }

 private:
  static constexpr int32_t kHeartRequest = 50;
  static constexpr int32_t kHeartNotify = 10020;

  std::optional<Packet> ReadPacket(int timeoutMs) {
    std::string len;
    if (!ReadExact(4, len, timeoutMs)) return std::nullopt;
    auto* p = reinterpret_cast<const unsigned char*>(len.data());
    int32_t n =
        static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
    if (n < 1) {
      badLength_ = true;
      return std::nullopt;
    }
    std::string body;
    if (!ReadExact(static_cast<size_t>(n), body, timeoutMs)) return std::nullopt;
    jproto::PktData pkt;
    if (!pkt.ParseFromString(body)) return std::nullopt;
    return Packet{pkt.id(), pkt.data(), ++arrived_};
  }

 public:
  // True once the server has closed the connection (within `timeoutMs`); packets before the
  // close are skipped.
  bool WaitClosed(int timeoutMs = kWaitMs) {
    for (;;) {
      if (!sock_.WaitReadable(timeoutMs)) return false;
      char buf[4096];
      ssize_t n = ::recv(sock_.Fd(), buf, sizeof buf, 0);
      if (n <= 0) return true;
    }
  }
  // Nothing arrives within `ms` (and the connection stays open).
  bool Quiet(int ms) { return !sock_.WaitReadable(ms); }
  bool BadLengthSeen() const { return badLength_; }
  // Whatever bytes come next (empty once the server closed or nothing came in time).
  std::string RawRead(int timeoutMs = kWaitMs) {
    if (!sock_.WaitReadable(timeoutMs)) return {};
    char buf[4096];
    ssize_t n = ::recv(sock_.Fd(), buf, sizeof buf, 0);
    return n <= 0 ? std::string() : std::string(buf, static_cast<size_t>(n));
  }

 private:
  std::deque<Packet> held_;
  int64_t arrived_ = 0;
  bool ReadExact(size_t count, std::string& out, int timeoutMs) {
    while (out.size() < count) {
      if (!sock_.WaitReadable(timeoutMs)) return false;
      char buf[4096];
      ssize_t n = ::recv(sock_.Fd(), buf, std::min(sizeof buf, count - out.size()), 0);
      if (n <= 0) return false;
      out.append(buf, static_cast<size_t>(n));
    }
    return true;
  }

  LoopbackSocket sock_;
  bool badLength_ = false;
};
