#include "app/ReplayCommand.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include <fmt/format.h>
#include <google/protobuf/util/json_util.h>

#include "app/DigestFile.h"
#include "app/ReplayHost.h"
#include "base/FileReader.h"
#include "base/Log.h"
#include "net/wire/proto/RoomDataType.pb.h"
#include "players/IGameRule.h"
#include "players/PlayerBox.h"
#include "sim/Config.h"
#include "sim/FreshWorldContext.h"
#include "sim/World.h"
#include "sim/WorldDigest.h"
#include "sim/level/LevelLoader.h"

namespace {

constexpr int kBadInput = 2;
constexpr int kWriteFailed = 1;
constexpr int kDiverged = 1;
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
  int digestEvery = 0;
  std::string verify;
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
    } else if (a == "--digest") {
      std::string n;
      if (!value(n)) return false;
      if (!ParseInt(n, o.digestEvery) || o.digestEvery < 1) {
        Log::Err("replay: --digest needs a whole number of steps above 0, not {0}", n);
        return false;
      }
    } else if (a == "--verify") {
      if (!value(o.verify)) return false;
    } else {
      Log::Err("replay: unknown argument {0}", a);
      return false;
    }
  }
  if (!o.verify.empty()) {
    // The record names the room and the frames; the level comes from the room's stage unless
    // given.
    if (!o.room.empty() || !o.frames.empty() || o.dump || o.digestEvery > 0) {
      Log::Err("replay: --verify takes the room and the frames from the record; it goes with --level only");
      return false;
    }
    return true;
  }
  for (auto [given, name] : {std::pair{&o.level, "--level"}, {&o.room, "--room"}, {&o.frames, "--frames"}}) {
    if (given->empty()) {
      Log::Err("replay: {0} is missing", name);
      return false;
    }
  }
  if (!o.dump && o.digestEvery == 0) {
    Log::Err("replay: --dump is missing (or --digest N: there is nothing else to print)");
    return false;
  }
  return true;
}

// The room is JSON text when it starts with '{', otherwise the path of a file holding it.
bool ReadRoom(const std::string& arg, jproto::RoomInfoNotify& room) {
  size_t first = arg.find_first_not_of(" \t\r\n");
  if (first != std::string::npos && arg[first] == '{') return ReplayCommand::ParseRoom(arg, room);
  std::string file;
  std::string why;
  if (!FileReader::ReadAll(arg, FileReader::kRoomLimit, file, why)) {
    Log::Err("replay: cannot read the room file {0}: {1}", arg, why);
    return false;
  }
  return ReplayCommand::ParseRoom(file, room);
}

// Hands the buffer to `out` (flushed when `last`) and empties it; false, with the one error
// line, once the stream has failed (a full disk, a closed pipe), so that a cut dump is never
// reported as a whole one.
bool Write(std::string& buf, std::FILE* out, bool last) {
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
    while (box->TakeOp(op)) {}
  }
}

// A world built as the match host builds it (stones in level order, then the players by
// slot) on a bus and attack records of its own, stepped frame by frame.
class Replay {
 public:
  Replay(const LevelData& level, const jproto::RoomInfoNotify& room, int localPlayer, bool ignoreRedLight,
         bool noTimeLimit)
      : host(localPlayer, ignoreRedLight, noTimeLimit), world(room, host, context) {
    for (const JStone& stone : level.stones) world.AddStaticBox(stone);
    for (int id = 0; id < room.playercount(); ++id) world.AddPlayerBox(id);
    host.Dispatch(world);
    DropViewOps(world);
    host.TakeEvents();
  }

  // One frame: every slot's byte, the step, and the step's outputs dispatched.
  void Step(const uint8_t* frame, size_t frameSize) {
    for (size_t slot = 0; slot < frameSize; ++slot) world.Player(static_cast<int>(slot))->Action(frame[slot]);
    world.Update(Config::GAME_STEP_TIME);
    host.Dispatch(world);
  }
  void AfterStep() {
    DropViewOps(world);
    world.ReleaseRetired();
  }

  FreshWorldContext context;
  ReplayHost host;
  World world;
};

std::string Hex16(uint64_t v) { return fmt::format("{:016x}", v); }

// The sections in which two digests differ, by name ("players, rule").
std::string DifferingSections(const WorldDigest::Value& a, const WorldDigest::Value& b) {
  std::string names;
  for (int s = 0; s < WorldDigest::kSections; ++s) {
    if (a.sections[static_cast<size_t>(s)] == b.sections[static_cast<size_t>(s)]) continue;
    if (!names.empty()) names += ", ";
    names += WorldDigest::SectionName(s);
  }
  return names;
}

std::string AssetsDir() {
  if (const char* dir = std::getenv("BOXPARTY_ASSETS"); dir != nullptr && *dir != '\0') return dir;
  return std::string(BP_SOURCE_DIR) + "/assets";
}

// Reads a frames file whose size must be whole frames of the room.
bool ReadFrames(const std::string& path, const jproto::RoomInfoNotify& room, std::string& frames) {
  std::string file;
  std::string why;
  if (!FileReader::ReadAll(path, FileReader::kFramesLimit, file, why)) {
    Log::Err("replay: cannot read the frames file {0}: {1}", path, why);
    return false;
  }
  const size_t frameSize = static_cast<size_t>(room.playercount());
  if (file.size() % frameSize != 0) {
    Log::Err("replay: the frames file {0} holds {1} bytes, not a multiple of playerCount {2}", path, file.size(),
             frameSize);
    return false;
  }
  frames = std::move(file);
  return true;
}

}  // namespace

int ReplayCommand::Run(const std::vector<std::string>& args, std::FILE* out) {
  // A reader that goes away (`replay ... | head`) must make a write fail, which is reported
  // and gives 1, rather than end the process by SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  Options o;
  if (!ParseArgs(args, o)) return kBadInput;
  if (!o.verify.empty()) return Verify(o.verify, o.level, out);
  auto level = LevelLoader::Load(o.level);
  if (!level) return kBadInput;  // the loader has said why
  jproto::RoomInfoNotify room;
  if (!ReadRoom(o.room, room)) return kBadInput;
  std::string frames;
  if (!ReadFrames(o.frames, room, frames)) return kBadInput;
  return Play(*level, room, frames, o.localPlayer, o.ignoreRedLight, o.noTimeLimit, o.dump, o.digestEvery, out);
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
  return Play(level, room, frames, localPlayer, ignoreRedLight, noTimeLimit, true, 0, out);
}

int ReplayCommand::Play(const LevelData& level, const jproto::RoomInfoNotify& room, std::string_view frames,
                        int localPlayer, bool ignoreRedLight, bool noTimeLimit, bool dump, int digestEvery,
                        std::FILE* out) {
  const size_t frameSize = static_cast<size_t>(room.playercount());
  auto replay = std::make_unique<Replay>(level, room, localPlayer, ignoreRedLight, noTimeLimit);
  World& world = replay->world;

  std::string buf;
  const auto* bytes = reinterpret_cast<const uint8_t*>(frames.data());
  for (size_t at = 0; at + frameSize <= frames.size(); at += frameSize) {
    replay->Step(bytes + at, frameSize);
    std::vector<std::string> events = replay->host.TakeEvents();
    if (dump) {
      WorldDigest::AppendDump(world, buf);
      for (const std::string& e : events) {
        buf += "e ";
        buf += e;
        buf += '\n';
      }
    }
    if (digestEvery > 0 && world.updateIdx % digestEvery == 0)
      buf += fmt::format("digest {} {}\n", world.updateIdx, Hex16(WorldDigest::Compute(world).digest));
    replay->AfterStep();
    if (buf.size() > (1u << 20) && !Write(buf, out, false)) return kWriteFailed;
  }
  return Write(buf, out, true) ? 0 : kWriteFailed;
}

int ReplayCommand::Verify(const std::string& record, const std::string& levelPath, std::FILE* out) {
  jproto::RoomInfoNotify room;
  if (!ReadRoom(record + ".room.json", room)) return kBadInput;
  std::string frames;
  if (!ReadFrames(record + ".frames", room, frames)) return kBadInput;
  std::string text;
  std::string why;
  if (!FileReader::ReadAll(record + ".digests", FileReader::kFramesLimit, text, why)) {
    Log::Err("replay: cannot read the digests file {0}: {1}", record + ".digests", why);
    return kBadInput;
  }
  std::vector<DigestFile::Entry> entries;
  if (!DigestFile::Parse(text, entries, why)) {
    Log::Err("replay: the digests file {0} is damaged: {1}", record + ".digests", why);
    return kBadInput;
  }
  if (entries.empty()) {
    Log::Err("replay: the digests file {0} holds no digests", record + ".digests");
    return kBadInput;
  }
  std::string levelFile = levelPath;
  if (levelFile.empty()) levelFile = AssetsDir() + "/stage/stage_" + std::to_string(room.stageid()) + ".json";
  auto level = LevelLoader::Load(levelFile);
  if (!level) return kBadInput;  // the loader has said why

  // The reports by frame, each frame's in slot order.
  std::map<int, std::vector<DigestFile::Entry>> byFrame;
  std::set<int> slots;
  for (const DigestFile::Entry& e : entries) {
    byFrame[e.frame].push_back(e);
    slots.insert(e.slot);
  }
  for (auto& [frame, list] : byFrame)
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.slot < b.slot; });

  const size_t frameSize = static_cast<size_t>(room.playercount());
  auto replay = std::make_unique<Replay>(*level, room, 0, false, false);
  World& world = replay->world;
  const auto* bytes = reinterpret_cast<const uint8_t*>(frames.data());
  size_t checked = 0;
  auto next = byFrame.begin();
  std::string buf;
  for (size_t at = 0; at + frameSize <= frames.size() && next != byFrame.end(); at += frameSize) {
    replay->Step(bytes + at, frameSize);
    replay->host.TakeEvents();
    if (world.updateIdx == next->first) {
      WorldDigest::Value mine = WorldDigest::Compute(world);
      bool diverged = false;
      for (const DigestFile::Entry& e : next->second) {
        ++checked;
        if (e.value.digest == mine.digest) continue;
        diverged = true;
        std::string where =
            e.hasSections ? "differs in " + DifferingSections(e.value, mine) : "the record holds no section digests";
        buf += fmt::format("verify: {}: slot {} diverged at frame {}: digest {}, replay {}; {}\n", record, e.slot,
                           next->first, Hex16(e.value.digest), Hex16(mine.digest), where);
      }
      if (diverged) return Write(buf, out, true) ? kDiverged : kWriteFailed;
      ++next;
    }
    replay->AfterStep();
  }
  size_t unchecked = entries.size() - checked;
  buf += fmt::format("verify: {}: {} digests of {} slots agree over {} frames", record, checked, slots.size(),
                     world.updateIdx);
  if (unchecked > 0) buf += fmt::format(" ({} reported past the recorded frames, not checked)", unchecked);
  buf += '\n';
  return Write(buf, out, true) ? 0 : kWriteFailed;
}
