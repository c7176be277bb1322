#pragma once
// A relay server for tests: listens on 127.0.0.1 at a port of the system's choosing, takes one
// client, and lets the test read and write raw bytes. Every wait has a generous limit so that
// a broken client fails the test instead of hanging it.
#include <algorithm>
#include <cstdint>
#include <vector>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

class TestRelayServer {
 public:
  using Bytes = std::vector<uint8_t>;
  static constexpr int kWaitMs = 10000;

  TestRelayServer() {
    listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listenFd, 4);
    socklen_t len = sizeof addr;
    ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
  }
  ~TestRelayServer() {
    CloseClient();
    ::close(listenFd);
  }
  TestRelayServer(const TestRelayServer&) = delete;
  TestRelayServer& operator=(const TestRelayServer&) = delete;

  int Port() const { return port; }

  // A port on which nothing listens (a connect to it is refused).
  static int ClosedPort() {
    TestRelayServer probe;
    int p = probe.port;
    return p;  // closed when probe goes out of scope
  }

  bool Accept(int timeoutMs = kWaitMs) {
    if (!WaitReadable(listenFd, timeoutMs)) return false;
    clientFd = ::accept(listenFd, nullptr, nullptr);
    return clientFd >= 0;
  }

  // The bytes of one read; empty when the client closed or nothing came in time.
  Bytes ReadSome(int timeoutMs = kWaitMs, size_t max = 4096) {
    Bytes out;
    if (clientFd < 0 || !WaitReadable(clientFd, timeoutMs)) return out;
    uint8_t buf[4096];
    ssize_t n = ::recv(clientFd, buf, std::min(max, sizeof buf), 0);
    if (n > 0) out.assign(buf, buf + n);
    return out;
  }

  Bytes ReadExactly(size_t count, int timeoutMs = kWaitMs) {
    Bytes out;
    while (out.size() < count) {
      Bytes more = ReadSome(timeoutMs, count - out.size());
      if (more.empty()) break;
      out.insert(out.end(), more.begin(), more.end());
    }
    return out;
  }

  void Write(const Bytes& data) {
    size_t done = 0;
    while (done < data.size()) {
      ssize_t n = ::send(clientFd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }

  // Drops the connection with a reset (RST) instead of an orderly close.
  void ResetClient() {
    if (clientFd < 0) return;
    linger hard{1, 0};
    ::setsockopt(clientFd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    CloseClient();
  }

  void CloseClient() {
    if (clientFd >= 0) ::close(clientFd);
    clientFd = -1;
  }

 private:
  static bool WaitReadable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) > 0;
  }

  int listenFd = -1;
  int clientFd = -1;
  int port = 0;
};
