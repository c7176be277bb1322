// Fuzz target: the lobby server's request dispatch, without sockets. The frame codec (under
// the server's rules) cuts the bytes into packets, each is decoded as the request of its
// type, and what the lobby does with a decoded request that needs no account (name checks,
// chat routing, battle reports, world digests) runs too. The framing's own properties are the frame
// target's.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/Log.h"
#include "net/wire/FrameCodec.h"
#include "server/lobby/BattleReferee.h"
#include "server/lobby/ChatRouter.h"
#include "server/lobby/DigestComparer.h"
#include "server/lobby/LobbyRequest.h"
#include "tests/fuzz/FuzzInputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    Log::SetEcho(false);
    return true;
  }();
  (void)quiet;
  // The first byte picks the read size in the frame target; the two share their inputs.
  if (size == 0) return 0;
  const char* bytes = reinterpret_cast<const char*>(data + 1);
  const size_t n = size - 1;

  int64_t now = 0;
  ChatSettings chatSettings;
  ChatRouter chat(chatSettings, [&] { return now; });
  BattleReferee referee(4, 8, 150);
  DigestComparer digests(4, 30);
  FrameCodec framer({65536, FrameCodec::BelowOne::Refuse});
  framer.Append({bytes, n});
  for (;;) {
    FrameCodec::Step step;
    std::string error;
    if (!framer.Next(step, error) || !step.frame) break;
    const int32_t type = step.frame->type;
    const std::string& payload = step.frame->body;
    {
      LobbyRequest req;
      if (!LobbyRequest::Decode(type, payload, req)) continue;
      switch (req.kind) {
        case LobbyRequest::Kind::Login:
        case LobbyRequest::Kind::Create: LobbyRequest::ValidName(req.name); break;
        case LobbyRequest::Kind::Chat:
          chat.Route(1, 1, req.chat.msg().size() % 3, req.chat);
          now += 100;
          break;
        case LobbyRequest::Kind::Report:
          referee.Report(req.report.playeridx() & 3, req.report, 300, 1, 1);
          referee.Decide({true, true, false, true});
          referee.Check(300, {true, true, false, true}, {true, false, true, true});
          referee.Scores();
          break;
        case LobbyRequest::Kind::Digest: {
          DigestComparer::Report r;
          r.slot = static_cast<int>(req.digest.roomuid() & 3);
          r.frame = req.digest.frameidx();
          r.digest = req.digest.digest();
          digests.Add(r, 300);
          digests.Compare({true, (req.digest.roomuid() & 4) != 0, true, true}, 300);
          break;
        }
        default: break;
      }
    }
  }
  return 0;
}
