/*
 * Moves a socket's descriptor to another io_context; the protocol is read first, because assign()
 * needs it and a released socket can no longer report it.
 */
#include "server/common/SocketHandOver.h"

#include <unistd.h>

bool SocketHandOver::To(asio::ip::tcp::socket& socket, asio::io_context& to, std::string& error) {
  asio::error_code ec;
  const auto protocol = socket.local_endpoint(ec).protocol();
  if (ec) {
    // Copied before close() overwrites ec.
    error = ec.message();
    socket.close(ec);
    return false;
  }
  const auto fd = socket.release(ec);
  if (ec) {
    error = ec.message();
    return false;
  }
  asio::ip::tcp::socket moved(to);
  moved.assign(protocol, fd, ec);
  if (ec) {
    ::close(fd);
    error = ec.message();
    return false;
  }
  socket = std::move(moved);
  return true;
}
