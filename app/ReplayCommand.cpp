#include "app/ReplayCommand.h"

#include <fmt/format.h>
#include <google/protobuf/util/json_util.h>

#include <bit>
#include <csignal>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <optional>

#include "sim/Config.h"
#include "base/FileReader.h"
#include "players/IGameRule.h"
#include "sim/level/LevelLoader.h"
#include "base/Log.h"
#include "players/PlayerBox.h"
#include "app/ReplayHost.h"
#include "net/wire/proto/RoomDataType.pb.h"
#include "sim/World.h"

namespace {

constexpr int kBadInput = 2;
constexpr int kWriteFailed = 1;
constexpr int kMaxPlayers = 1024;

struct Options {
  std::string level;
  std::string room;
  std::string frames;
  int localPlayer = 0;
  bool ignoreRedLight = false;
  bool noTimeLimit = false;
  bool fullWalk = false;
  bool dump = false;
};

bool ParseInt(const std::string& text, int& out) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end && !text.empty();
}

// Fills `o`, or logs what is wrong and returns false.
bool ParseArgs(const std::vector<std::string>& args, Options& o) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        Log::Err("replay: {0} needs a value", a);
        return false;
      }
      out = args[++i];
      return true;
    };
    if (a == "--level") {
      if (!value(o.level)) return false;
    } else if (a == "--room") {
      if (!value(o.room)) return false;
    } else if (a == "--frames") {
      if (!value(o.frames)) return false;
    } else if (a == "--local-player") {
      std::string n;
      if (!value(n)) return false;
      if (!ParseInt(n, o.localPlayer)) {
        Log::Err("replay: --local-player needs a whole number, not {0}", n);
        return false;
      }
    } else if (a == "--ignore-red-light") {
      o.ignoreRedLight = true;
    } else if (a == "--no-time-limit") {
      o.noTimeLimit = true;
    } else if (a == "--full-walk") {
      o.fullWalk = true;
    } else if (a == "--dump") {
      o.dump = true;
    } else {
      Log::Err("replay: unknown argument {0}", a);
      return false;
    }
  }
  for (auto [given, name] : {std::pair{&o.level, "--level"}, {&o.room, "--room"}, {&o.frames, "--frames"}}) {
    if (given->empty()) {
      Log::Err("replay: {0} is missing", name);
      return false;
    }
  }
  if (!o.dump) {
    Log::Err("replay: --dump is missing (it is the only output there is)");
    return false;
  }
  return true;
}

// The room is JSON text when it starts with '{', otherwise the path of a file holding it.
bool ReadRoom(const std::string& arg, jproto::RoomInfoNotify& room) {
  size_t first = arg.find_first_not_of(" \t\r\n");
  if (first != std::string::npos && arg[first] == '{') return ReplayCommand::ParseRoom(arg, room);
  std::string why;
  auto file = FileReader::ReadAll(arg, FileReader::kRoomLimit, &why);
  if (!file) {
    Log::Err("replay: cannot read the room file {0}: {1}", arg, why);
    return false;
  }
  return ReplayCommand::ParseRoom(*file, room);
}

// Floats as the 8 hex digits of their bit pattern: equal text means equal bits.
void Hex(fmt::memory_buffer& buf, float f) { fmt::format_to(std::back_inserter(buf), " {:08x}", std::bit_cast<uint32_t>(f)); }

void DumpStep(fmt::memory_buffer& buf, World& world, const std::vector<std::string>& events) {
  auto out = std::back_inserter(buf);
  fmt::format_to(out, "step {} {}\n", world.updateIdx, world.rule->GetFrameCount());
  int i = 0;
  world.ForEachBox([&](const Box& box) {
    std::string_view name = EnumName(box.boxType);
    if (name.empty()) {
      fmt::format_to(out, "b {} {}", i, static_cast<int>(box.boxType));
    } else {
      fmt::format_to(out, "b {} {}", i, name);
    }
    Hex(buf, box.pos.x);
    Hex(buf, box.pos.y);
    Hex(buf, box.speed.x);
    Hex(buf, box.speed.y);
    fmt::format_to(out, " {} {}\n", box.isDie ? 1 : 0, box.enable ? 1 : 0);
    ++i;
    return true;
  });
  for (int id = 0; id < world.PlayerCount(); ++id) {
    const PlayerBox& p = *world.Player(id);
    fmt::format_to(out, "p {} {} {} {} {} {}\n", p.id, EnumName(p.MainState()), EnumName(p.SubState()), p.rank,
                   p.data->hp, p.isLeft ? 1 : 0);
  }
  for (const std::string& e : events) fmt::format_to(out, "e {}\n", e);
}

// Hands the buffer to `out` (flushed when `last`) and empties it; false, with the one error
// line, once the stream has failed (a full disk, a closed pipe), so that a cut dump is never
// reported as a whole one.
bool Write(fmt::memory_buffer& buf, std::FILE* out, bool last) {
  bool ok = std::fwrite(buf.data(), 1, buf.size(), out) == buf.size();
  buf.clear();
  if (ok && last) ok = std::fflush(out) == 0;
  if (ok && !std::ferror(out)) return true;
  Log::Err("replay: the dump could not be written");
  return false;
}

// Nobody shows the boxes: their queued view operations are dropped after every step so
// that a long replay does not pile them up.
void DropViewOps(World& world) {
  Box::ViewOp op;
  for (Box* box : world.alllist()) {
    while (box->TakeOp(op)) {
    }
  }
}

}  // namespace

int ReplayCommand::Run(const std::vector<std::string>& args, std::FILE* out) {
  // A reader that goes away (`replay ... | head`) must make a write fail, which is reported
  // and gives 1, rather than end the process by SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  Options o;
  if (!ParseArgs(args, o)) return kBadInput;
  auto level = LevelLoader::Load(o.level);
  if (!level) return kBadInput;  // the loader has said why
  jproto::RoomInfoNotify room;
  if (!ReadRoom(o.room, room)) return kBadInput;
  std::string why;
  auto frames = FileReader::ReadAll(o.frames, FileReader::kFramesLimit, &why);
  if (!frames) {
    Log::Err("replay: cannot read the frames file {0}: {1}", o.frames, why);
    return kBadInput;
  }
  const size_t frameSize = static_cast<size_t>(room.playercount());
  if (frames->size() % frameSize != 0) {
    Log::Err("replay: the frames file {0} holds {1} bytes, not a multiple of playerCount {2}", o.frames,
             frames->size(), frameSize);
    return kBadInput;
  }

  return Play(*level, room, *frames, o.localPlayer, o.ignoreRedLight, o.noTimeLimit, out);
}

bool ReplayCommand::ParseRoom(const std::string& text, jproto::RoomInfoNotify& room) {
  auto status = google::protobuf::util::JsonStringToMessage(text, &room);
  if (!status.ok()) {
    Log::Err("replay: the room is not a valid room description: {0}", std::string(status.message()));
    return false;
  }
  if (room.playercount() <= 0) {
    Log::Err("replay: the room needs a positive playerCount, not {0}", room.playercount());
    return false;
  }
  // One byte per player in a frame; a count far beyond any room is a damaged description,
  // not a reason to build millions of players.
  if (room.playercount() > kMaxPlayers) {
    Log::Err("replay: the room's playerCount {0} is above {1}", room.playercount(), kMaxPlayers);
    return false;
  }
  return true;
}

int ReplayCommand::Play(const LevelData& level, const jproto::RoomInfoNotify& room, std::string_view frames,
                        int localPlayer, bool ignoreRedLight, bool noTimeLimit, std::FILE* out) {
  const size_t frameSize = static_cast<size_t>(room.playercount());
  // Built as the match host builds it: stones in level order, then the players by slot.
  ReplayHost host(localPlayer, ignoreRedLight, noTimeLimit);
  World world(room, host);
  for (const JStone& stone : level.stones) world.AddStaticBox(stone);
  for (int id = 0; id < room.playercount(); ++id) world.AddPlayerBox(id);
  host.RunActions();
  DropViewOps(world);
  host.TakeEvents();

  fmt::memory_buffer buf;
  const auto* bytes = reinterpret_cast<const uint8_t*>(frames.data());
  for (size_t at = 0; at + frameSize <= frames.size(); at += frameSize) {
    for (size_t slot = 0; slot < frameSize; ++slot) world.Player(static_cast<int>(slot))->Action(bytes[at + slot]);
    world.Update(Config::GAME_STEP_TIME);
    host.RunActions();
    DumpStep(buf, world, host.TakeEvents());
    DropViewOps(world);
    world.ReleaseRetired();
    if (buf.size() > (1u << 20) && !Write(buf, out, false)) return kWriteFailed;
  }
  return Write(buf, out, true) ? 0 : kWriteFailed;
}
