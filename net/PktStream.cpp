/*
 * Converts between envelopes and length-prefixed bytes. Feed keeps unfinished input in
 * recvDataQueue and the current length in len, so a prefix or body may arrive split over several
 * calls.
 */
#include "net/PktStream.h"

#include "base/Log.h"

PktStream::Bytes PktStream::Encode(const jproto::PktData& pkg) {
  std::string body = pkg.SerializeAsString();
  auto n = static_cast<uint32_t>(body.size());
  Bytes out;
  out.reserve(4 + body.size());
  // Lowest byte first: a body of 300 bytes (0x012C) gets the prefix 2C 01 00 00.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(n >> (8 * i)));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

PktStream::Step PktStream::Feed(std::span<const uint8_t> read) {
  Step step;
  if (broken) {
    step.failed = true;
    step.error = brokenWhy;
    return step;
  }
  recvDataQueue.insert(recvDataQueue.end(), read.begin(), read.end());

  // With fewer than four bytes queued, the partial prefix simply waits for the next call.
  if (len < 1 && recvDataQueue.size() >= 4) {
    uint32_t raw = 0;
    for (int i = 0; i < 4; ++i) raw |= static_cast<uint32_t>(recvDataQueue[i]) << (8 * i);
    recvDataQueue.erase(recvDataQueue.begin(), recvDataQueue.begin() + 4);
    len = static_cast<int32_t>(raw);
    Log::Info("recv len:{0}", len);
    // A prefix of FF FF FF FF becomes -1: it passes this test, fails the body test below, and the
    // next call reads a new prefix.
    if (len > kMaxLen) {
      Log::Err("recv len err:{0}", len);
      broken = true;
      brokenWhy = "length " + std::to_string(len) + " over the limit";
      len = 0;
      step.failed = true;
      step.error = brokenWhy;
      return step;
    }
  }

  // Prefix and body can be handled in the same call. Bytes of a following packet stay queued, and
  // even an empty read then completes it.
  if (len >= 1 && recvDataQueue.size() >= static_cast<size_t>(len)) {
    std::string body(recvDataQueue.begin(), recvDataQueue.begin() + len);
    recvDataQueue.erase(recvDataQueue.begin(), recvDataQueue.begin() + len);
    Log::Info("recv data.len:{0}", body.size());
    len = 0;
    jproto::PktData pkg;
    if (!pkg.ParseFromString(body)) {
      broken = true;
      brokenWhy = "envelope does not decode";
      step.failed = true;
      step.error = brokenWhy;
      return step;
    }
    step.packet = std::move(pkg);
  }
  return step;
}
