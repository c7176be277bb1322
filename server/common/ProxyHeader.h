#pragma once
// The PROXY protocol's version 2 header, which the front's router writes before a player's
// bytes so that the shard knows the player's address: a 12-byte signature, version and
// command, family, a big-endian length, then the addresses (IPv4 or IPv6, TCP). Pure: bytes
// in, bytes out, so it can be tested on its own.
#include <cstddef>
#include <cstdint>
#include <string>

#include <asio/ip/tcp.hpp>

class ProxyHeader {
 public:
  // A header longer than this (addresses plus extensions) is refused.
  static constexpr size_t kMaxSize = 16 + 256;

  static std::string Build(const asio::ip::tcp::endpoint& source, const asio::ip::tcp::endpoint& destination);

  enum class Result { NeedMore, Done, Bad };
  struct Parsed {
    size_t consumed = 0;
    bool local = false;  // a LOCAL header (no player behind it): keep the connection's own address
    asio::ip::tcp::endpoint source;
  };
  // Reads the header at the start of `data`; the bytes after it are left alone.
  static Result Parse(const uint8_t* data, size_t size, Parsed& out, std::string& error);
};
