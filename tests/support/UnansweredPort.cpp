/*
 * Binds a loopback socket to a port the system picks, then fills its accept queue with connects
 * that nobody accepts. The fillers stay open until destruction, so the queue stays full.
 */
#include "tests/support/UnansweredPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

UnansweredPort::UnansweredPort() {
  listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(listenFd, 0);
  socklen_t length = sizeof address;
  getsockname(listenFd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  for (int i = 0; i < 4; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // Non-blocking, because a connect that finds the queue full would otherwise hang here.
    connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    fillers.push_back(fd);
  }
}

UnansweredPort::~UnansweredPort() {
  for (int fd : fillers) close(fd);
  close(listenFd);
}
