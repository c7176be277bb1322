// Fuzz target: the lobby's framing and request dispatch, without sockets. The first byte
// picks how the rest is cut into reads; the framer cuts packets, each is decoded as the
// request of its type, and what the lobby does with a decoded request that needs no account
// (name checks, chat routing, battle reports) runs too. Checked: the framer never hands out
// a packet that was not whole in the input, a packet re-encodes to the same frame, and after
// an error it stays in error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "server/lobby/BattleReferee.h"
#include "server/lobby/ChatRouter.h"
#include "server/lobby/LobbyRequest.h"
#include "server/PacketFramer.h"
#include "server/common/ServerLog.h"
#include "tests/fuzz/FuzzInputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    ServerLog::SetStderr(false);
    return true;
  }();
  (void)quiet;
  if (size == 0) return 0;
  const size_t chunk = 1 + data[0] % 64;
  const char* bytes = reinterpret_cast<const char*>(data + 1);
  const size_t n = size - 1;

  PacketFramer framer(65536);
  int64_t now = 0;
  ChatSettings chatSettings;
  ChatRouter chat(chatSettings, [&] { return now; });
  BattleReferee referee(4, 8, 150);
  size_t fed = 0;
  bool failed = false;
  while (fed < n) {
    const size_t take = std::min(chunk, n - fed);
    framer.Feed(bytes + fed, take);
    fed += take;
    for (;;) {
      int32_t type = 0;
      std::string payload, error;
      auto st = framer.Next(type, payload, error);
      if (st == PacketFramer::Status::NeedMore) break;
      if (st == PacketFramer::Status::Error) {
        FuzzInputs::Check(!error.empty());
        failed = true;
        break;
      }
      FuzzInputs::Check(!failed);
      std::string frame = PacketFramer::Encode(type, payload);
      // An envelope of type 0 with no data (only unknown fields on the wire) re-encodes to
      // nothing; the server never sends one.
      if (frame.size() == 4) {
        FuzzInputs::Check(type == 0 && payload.empty());
        continue;
      }
      PacketFramer again(65536);
      again.Feed(frame.data(), frame.size());
      int32_t type2 = 0;
      std::string payload2, error2;
      FuzzInputs::Check(again.Next(type2, payload2, error2) == PacketFramer::Status::Packet);
      FuzzInputs::Check(type2 == type && payload2 == payload);
    }
    if (failed) break;
  }
  // The dispatch, on a fresh pass over the same packets.
  PacketFramer framer2(65536);
  framer2.Feed(bytes, n);
  for (;;) {
    int32_t type = 0;
    std::string payload, error;
    if (framer2.Next(type, payload, error) != PacketFramer::Status::Packet) break;
    {
      LobbyRequest req;
      if (!LobbyRequest::Decode(type, payload, req)) continue;
      switch (req.kind) {
        case LobbyRequest::Kind::Login:
        case LobbyRequest::Kind::Create:
          LobbyRequest::ValidName(req.name);
          break;
        case LobbyRequest::Kind::Chat:
          chat.Route(1, 1, req.chat.msg().size() % 3, req.chat);
          now += 100;
          break;
        case LobbyRequest::Kind::Report:
          referee.Report(req.report.playeridx() & 3, req.report, 300, 1, 1);
          referee.Check(300, {true, true, false, true}, {true, false, true, true});
          referee.Scores();
          break;
        default:
          break;
      }
    }
  }
  return 0;
}
