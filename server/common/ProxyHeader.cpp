/*
 * Writes and reads a binary address header at the front of a TCP stream. Build lays out 16 fixed
 * bytes, then both addresses and both ports; Parse reads that layout and answers NeedMore until
 * the whole header has arrived. Parse keeps no state between calls, so the caller passes the
 * stream from its start again with more bytes, and on Done skips `consumed` of them.
 */
#include "server/common/ProxyHeader.h"

#include <cstring>

namespace {
constexpr uint8_t kSignature[12] = {0x0D, 0x0A, 0x0D, 0x0A, 0x00, 0x0D, 0x0A, 0x51, 0x55, 0x49, 0x54, 0x0A};
constexpr uint8_t kProxyCommand = 0x21;  // version 2, PROXY
constexpr uint8_t kLocalCommand = 0x20;  // version 2, LOCAL
constexpr uint8_t kTcp4 = 0x11;
constexpr uint8_t kTcp6 = 0x21;

// High byte first: 5000 is 0x1388 and goes out as 0x13, 0x88. Build writes the length this way
// too.
void PutPort(std::string& out, uint16_t port) {
  out.push_back(static_cast<char>(port >> 8));
  out.push_back(static_cast<char>(port & 0xff));
}
}  // namespace

std::string ProxyHeader::Build(const asio::ip::tcp::endpoint& source, const asio::ip::tcp::endpoint& destination) {
  std::string out(reinterpret_cast<const char*>(kSignature), sizeof kSignature);
  out.push_back(static_cast<char>(kProxyCommand));
  asio::ip::address src = source.address(), dst = destination.address();
  // One family for both: an IPv4 address next to an IPv6 one goes as its mapped form.
  const bool v4 = src.is_v4() && dst.is_v4();
  auto v6 = [](const asio::ip::address& a) {
    return a.is_v6() ? a.to_v6() : asio::ip::make_address_v6(asio::ip::v4_mapped, a.to_v4());
  };
  out.push_back(static_cast<char>(v4 ? kTcp4 : kTcp6));
  // Two addresses and two ports: 4+4+2+2 = 12, or 16+16+2+2 = 36.
  const uint16_t len = v4 ? 12 : 36;
  PutPort(out, len);
  if (v4) {
    for (const auto& a : {src.to_v4().to_bytes(), dst.to_v4().to_bytes()}) out.append(a.begin(), a.end());
  } else {
    for (const auto& a : {v6(src).to_bytes(), v6(dst).to_bytes()}) out.append(a.begin(), a.end());
  }
  PutPort(out, source.port());
  PutPort(out, destination.port());
  return out;
}

ProxyHeader::Result ProxyHeader::Parse(const uint8_t* data, size_t size, Parsed& out, std::string& error) {
  // Compares only what has arrived, so a wrong byte is refused at once and a partial match waits.
  const size_t sig = std::min(size, sizeof kSignature);
  if (std::memcmp(data, kSignature, sig) != 0) {
    error = "no PROXY header";
    return Result::Bad;
  }
  if (size < 16) return Result::NeedMore;
  const uint8_t command = data[12], family = data[13];
  const size_t len = (size_t{data[14]} << 8) | data[15];
  if (command != kProxyCommand && command != kLocalCommand) {
    error = "PROXY header of an unknown version or command";
    return Result::Bad;
  }
  // Checked before waiting for the body: a length of 300 makes 316, over the limit of 272, and is
  // refused after 16 bytes.
  if (16 + len > kMaxSize) {
    error = "PROXY header too long";
    return Result::Bad;
  }
  if (size < 16 + len) return Result::NeedMore;
  out = Parsed{};
  out.consumed = 16 + len;
  if (command == kLocalCommand) {
    out.local = true;
    return Result::Done;
  }
  const uint8_t* a = data + 16;
  // A longer len is accepted: the rest counts in `consumed` but is not read. The source port
  // follows two 4-byte addresses, at offset 8.
  if (family == kTcp4 && len >= 12) {
    asio::ip::address_v4::bytes_type b;
    std::memcpy(b.data(), a, 4);
    out.source = asio::ip::tcp::endpoint(asio::ip::address_v4(b), static_cast<uint16_t>((a[8] << 8) | a[9]));
  } else if (family == kTcp6 && len >= 36) {
    asio::ip::address_v6::bytes_type b;
    std::memcpy(b.data(), a, 16);
    asio::ip::address_v6 v6(b);
    // Undoes the mapping Build applies to mixed families, so an IPv4 player has one address either
    // way.
    asio::ip::address addr = v6.is_v4_mapped() ? asio::ip::address(asio::ip::make_address_v4(asio::ip::v4_mapped, v6))
                                               : asio::ip::address(v6);
    out.source = asio::ip::tcp::endpoint(addr, static_cast<uint16_t>((a[32] << 8) | a[33]));
  } else {
    error = "PROXY header of an unknown address family";
    return Result::Bad;
  }
  return Result::Done;
}
