/*
 * Shuts and closes a connection's socket once: closed_ is set first, so a repeated call returns
 * false and logs nothing.
 */
#include "server/common/ServerConnection.h"

#include <fmt/format.h>

bool ServerConnection::CloseSocket(std::string_view component, std::string_view reason, Log::Level level) {
  if (closed_) return false;
  closed_ = true;
  Log::WriteAt(level, component, id_, fmt::format("close: {}", reason));
  asio::error_code ignored;
  socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  socket_.close(ignored);
  return true;
}
