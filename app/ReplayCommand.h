#pragma once
// `boxparty replay`: plays a stream of frames on a level as the match host does and prints
// the state of every box after every step (--dump) or the world's digest every N steps
// (--digest N), so that builds and machines can be compared bit for bit; or replays a
// recorded match and checks the digests its clients reported (--verify RECORD).
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace jproto {
class RoomInfoNotify;
}
struct LevelData;

class ReplayCommand {
 public:
  // `args` are the words after "replay". The dump goes to `out`; errors go to the log (one
  // line). Returns the exit status: 0, 2 for bad arguments or input, 1 when the dump could
  // not be written (a closed pipe included: SIGPIPE is ignored from here on) or when a
  // verified record holds a digest the replay does not reach.
  static int Run(const std::vector<std::string>& args, std::FILE* out);

  // The two halves of Run, for the fuzz targets. ParseRoom reads a room description given as
  // JSON text, or logs why it is refused and returns false.
  static bool ParseRoom(const std::string& text, jproto::RoomInfoNotify& room);
  // Plays `frames` (playerCount bytes a step; a trailing part step is not played) on the
  // level and dumps every step to `out`. Returns 0, or 1 when the dump could not be written.
  static int Play(const LevelData& level, const jproto::RoomInfoNotify& room, std::string_view frames, int localPlayer,
                  bool ignoreRedLight, bool noTimeLimit, std::FILE* out);
  // The same, with the dump on or off and a digest line ("digest <step> <hex>") after every
  // `digestEvery` steps (0: none).
  static int Play(const LevelData& level, const jproto::RoomInfoNotify& room, std::string_view frames, int localPlayer,
                  bool ignoreRedLight, bool noTimeLimit, bool dump, int digestEvery, std::FILE* out);
  // Replays the record `record` (its .room.json, .frames and .digests; the level from
  // `levelPath` or the room's stage in the assets) and checks every reported digest. 0 and
  // one summary line when all agree; 1 and a line for each slot that diverged at the first
  // frame where one did, with the sections that differ; 2 for bad input.
  static int Verify(const std::string& record, const std::string& levelPath, std::FILE* out);
};
