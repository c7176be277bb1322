#pragma once
// Moves an open socket to another event loop: its descriptor is released from the context it
// was opened on and taken by `to`, so its reads and writes run on that loop from then on. On
// failure the descriptor is closed and `error` says why.

#include <string>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

struct SocketHandOver {
  static bool To(asio::ip::tcp::socket& socket, asio::io_context& to, std::string& error);
};
