// The PROXY v2 header the router writes and the shard reads: both families, every split,
// and the headers a shard must refuse.
#include <cstring>

#include <gtest/gtest.h>

#include "server/common/ProxyHeader.h"

namespace {

using asio::ip::make_address;
using Endpoint = asio::ip::tcp::endpoint;

TEST(ProxyHeader, RoundTripsBothFamiliesAtEverySplit) {
  const std::pair<Endpoint, Endpoint> cases[] = {
      {Endpoint(make_address("203.0.113.7"), 50123), Endpoint(make_address("10.0.0.2"), 6671)},
      {Endpoint(make_address("2001:db8::1"), 443), Endpoint(make_address("2001:db8::2"), 6671)},
      // Mixed families travel as IPv6; the IPv4 player comes back as IPv4.
      {Endpoint(make_address("198.51.100.1"), 1), Endpoint(make_address("::1"), 2)},
  };
  for (const auto& [src, dst] : cases) {
    std::string h = ProxyHeader::Build(src, dst);
    const std::string after = "\x05\x00\x00\x00rest";
    const std::string all = h + after;
    const auto* p = reinterpret_cast<const uint8_t*>(all.data());
    // Every shorter prefix, the empty one included, must ask for more and never be called bad,
    // since a TCP stream may deliver the header in pieces.
    for (size_t n = 0; n < h.size(); ++n) {
      ProxyHeader::Parsed out;
      std::string error;
      EXPECT_EQ(ProxyHeader::Parse(p, n, out, error), ProxyHeader::Result::NeedMore) << n << " " << error;
    }
    ProxyHeader::Parsed out;
    std::string error;
    ASSERT_EQ(ProxyHeader::Parse(p, all.size(), out, error), ProxyHeader::Result::Done) << error;
    // What follows the header is not counted as consumed, so the caller knows where the player's
    // own bytes begin.
    EXPECT_EQ(out.consumed, h.size());
    EXPECT_EQ(out.source, src);
  }
}

TEST(ProxyHeader, RefusesWhatIsNoHeaderOfOurs) {
  const std::string good =
      ProxyHeader::Build(Endpoint(make_address("127.0.0.1"), 1), Endpoint(make_address("127.0.0.1"), 2));
  // Changes one byte of a valid header, so each case fails for that byte alone. Byte 12 holds
  // version and command in its two halves (0x21 is version 2, PROXY), byte 13 the address family
  // and transport.
  auto with = [&](size_t at, uint8_t v) {
    std::string s = good;
    s[at] = static_cast<char>(v);
    return s;
  };
  std::string longOne = good;
  // Bytes 14 and 15 are the big-endian length, so 0x10 here declares at least 4096 bytes. The
  // answer must be Bad from the declared length alone; NeedMore would keep the reader waiting for
  // them.
  longOne[14] = 0x10;  // 4 KiB of addresses
  const std::pair<std::string, const char*> cases[] = {
      {std::string("\x05\x00\x00\x00\x08\x01\x10\x02", 8), "a join block"},
      {"PROXY TCP4 1.2.3.4 5.6.7.8 1 2\r\n", "version 1"},
      {with(12, 0x11), "version 1 command byte"},
      {with(12, 0x22), "unknown command"},
      {with(13, 0x31), "unix family"},
      {longOne, "too long"},
  };
  for (const auto& [bytes, name] : cases) {
    ProxyHeader::Parsed out;
    std::string error;
    EXPECT_EQ(ProxyHeader::Parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out, error),
              ProxyHeader::Result::Bad)
        << name;
    EXPECT_FALSE(error.empty()) << name;
  }
}

}  // namespace
