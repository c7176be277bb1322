#include "tests/support/HttpTestServer.h"

#include <algorithm>
#include <cctype>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/ListenOnLoopback.h"

namespace {

// Waits until fd is readable or the server stops; false when stopping.
bool WaitReadable(int fd, const std::atomic<bool>& stop) {
  while (!stop) {
    pollfd p{fd, POLLIN, 0};
    // The 20 ms limit is how soon a stop gets noticed. A hangup or error also counts as readable,
    // and the accept or recv that follows then reports it.
    if (poll(&p, 1, 20) > 0) return true;
  }
  return false;
}

const char* Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

}  // namespace

HttpTestServer::HttpTestServer(Handler h) : handler(std::move(h)) {
  listenFd = ListenOnLoopback(&listenPort);
  acceptor = std::thread([this] { Accept(); });
}

HttpTestServer::~HttpTestServer() {
  stop = true;
  // The acceptor goes first: once it has ended, nothing adds to `connections`, and the list can be
  // walked without the lock.
  acceptor.join();
  for (auto& connection : connections) connection.join();
  close(listenFd);
}

std::string HttpTestServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(listenPort) + path;
}

std::vector<HttpTestServer::Request> HttpTestServer::Requests() {
  std::lock_guard<std::mutex> guard(lock);
  return seen;
}

int HttpTestServer::RefusingPort() {
  int port = 0;
  int fd = ListenOnLoopback(&port);
  close(fd);
  return port;
}

void HttpTestServer::Accept() {
  while (WaitReadable(listenFd, stop)) {
    int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard<std::mutex> guard(lock);
    connections.emplace_back([this, fd] { Serve(fd); });
  }
}

void HttpTestServer::Serve(int fd) {
  std::string data;
  size_t headerEnd = std::string::npos;
  size_t wanted = 0;
  Request request;
  char buffer[4096];
  while (true) {
    if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + wanted) break;
    if (!WaitReadable(fd, stop)) return close(fd), void();
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return close(fd), void();
    data.append(buffer, static_cast<size_t>(n));
    if (headerEnd == std::string::npos && (headerEnd = data.find("\r\n\r\n")) != std::string::npos) {
      std::string head = data.substr(0, headerEnd);
      size_t lineEnd = head.find("\r\n");
      std::string first = head.substr(0, lineEnd);
      size_t sp1 = first.find(' '), sp2 = first.find(' ', sp1 + 1);
      request.method = first.substr(0, sp1);
      request.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
      size_t at = lineEnd;
      while (at != std::string::npos && at < head.size()) {
        size_t next = head.find("\r\n", at + 2);
        std::string line = head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
        size_t colon = line.find(':');
        if (colon != std::string::npos) {
          std::string name = line.substr(0, colon);
          std::transform(name.begin(), name.end(), name.begin(), ::tolower);
          std::string value = line.substr(colon + 1);
          value.erase(0, value.find_first_not_of(' '));
          request.headers[name] = value;
        }
        at = next;
      }
      if (request.headers.count("content-length")) wanted = std::stoul(request.headers["content-length"]);
    }
  }
  request.body = data.substr(headerEnd + 4, wanted);
  {
    std::lock_guard<std::mutex> guard(lock);
    seen.push_back(request);
  }
  Answer answer = handler(request);
  if (answer.hang) {
    while (WaitReadable(fd, stop) && recv(fd, buffer, sizeof buffer, 0) > 0) {}
    close(fd);
    return;
  }
  std::string out = "HTTP/1.1 " + std::to_string(answer.status) + " " + Reason(answer.status) +
                    "\r\nContent-Length: " + std::to_string(answer.body.size()) + "\r\nConnection: close\r\n";
  for (const auto& header : answer.extraHeaders) out += header + "\r\n";
  out += "\r\n" + answer.body;
  size_t sent = 0;
  while (sent < out.size()) {
    ssize_t n = send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  close(fd);
}
