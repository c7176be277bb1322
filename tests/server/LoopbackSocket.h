#pragma once
// The blocking TCP socket under the test clients: connects to 127.0.0.1 (optionally bound to
// another loopback address first, to look like a second host; or to `toAddress`, a host of a
// soak's own network namespaces), writes whole buffers, and waits for input with a limit so
// that a silent server fails a test instead of hanging it.
#include <cstddef>
#include <cstdint>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

class LoopbackSocket {
 public:
  explicit LoopbackSocket(uint16_t port, const char* fromAddress = nullptr, const char* toAddress = nullptr) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (fromAddress != nullptr) {
      sockaddr_in local{};
      local.sin_family = AF_INET;
      ::inet_pton(AF_INET, fromAddress, &local.sin_addr);
      ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (toAddress != nullptr) ::inet_pton(AF_INET, toAddress, &addr.sin_addr);
    addr.sin_port = htons(port);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~LoopbackSocket() { Close(); }
  LoopbackSocket(const LoopbackSocket&) = delete;
  LoopbackSocket& operator=(const LoopbackSocket&) = delete;

  bool Connected() const { return connected_; }
  int Fd() const { return fd_; }

  // Sends all of it, or stops quietly once the peer is gone.
  void WriteAll(const void* data, size_t size) {
    const auto* p = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
      const ssize_t n = ::send(fd_, p + done, size - done, MSG_NOSIGNAL);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }

  // Input (or the peer's close) is there to read within `timeoutMs`.
  bool WaitReadable(int timeoutMs) {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) > 0;
  }

  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};
