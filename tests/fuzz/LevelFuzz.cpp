// Fuzz target: a level file's text. Whatever the bytes, the loader refuses them with a line
// or gives a level; a level it gives must build a world that steps (one player, two seconds).
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/ReplayCommand.h"
#include "net/wire/proto/RoomDataType.pb.h"
#include "sim/level/LevelLoader.h"
#include "tests/fuzz/FuzzInputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInputs::Quiet();
  auto level = LevelLoader::Parse(std::string(reinterpret_cast<const char*>(data), size), "fuzz");
  if (!level) return 0;
  static const jproto::RoomInfoNotify room = [] {
    jproto::RoomInfoNotify r;
    r.set_playercount(1);
    r.set_randidx(1);
    r.set_matchtimemax(120);
    return r;
  }();
  static const std::string frames = FuzzInputs::Frames(1, 120);
  ReplayCommand::Play(*level, room, frames, 0, false, false, FuzzInputs::Sink());
  return 0;
}
