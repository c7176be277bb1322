// Fuzz target: the room description that replay reads. Whatever the bytes, it is refused
// with a line or gives a room; a room it gives must build a world on the first bundled level
// that steps. A step costs about the square of the players (each pair is tested for contact),
// so only rooms of a few players are played: a large one would slow every later try down.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/ReplayCommand.h"
#include "net/wire/proto/RoomDataType.pb.h"
#include "tests/fuzz/FuzzInputs.h"

namespace {
constexpr int kMaxPlayed = 16;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInputs::Quiet();
  jproto::RoomInfoNotify room;
  if (!ReplayCommand::ParseRoom(std::string(reinterpret_cast<const char*>(data), size), room)) return 0;
  if (room.playercount() > kMaxPlayed) return 0;
  std::string frames = FuzzInputs::Frames(room.playercount(), 30);
  ReplayCommand::Play(FuzzInputs::Level(), room, frames, 0, false, false, FuzzInputs::Sink());
  return 0;
}
