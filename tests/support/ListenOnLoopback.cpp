/*
 * Opens an IPv4 TCP socket bound to loopback only and starts listening; closing it is up to the
 * caller.
 */
#include "tests/support/ListenOnLoopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

int ListenOnLoopback(int* port, int backlog) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(fd, backlog);
  // Binding to port 0 let the system choose, so the real number has to be asked for.
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  *port = ntohs(address.sin_port);
  return fd;
}
